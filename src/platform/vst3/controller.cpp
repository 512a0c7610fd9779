/*
 * Implements the VST3 edit-controller side: parameters that turn a normalized 0..1 value into text
 * and plain values and back, a container that owns them by reference count and finds them by id, a
 * base that holds the host context and one peer connection, and the controller that answers host
 * queries. The host's calls by tag go from EditController to ParameterContainer and then to the
 * parameter's virtual conversions. Edits go out through the component handler set by
 * setComponentHandler. Units and program lists hold names, attributes and pitch names per program
 * index, and a program list can build a program-change parameter. initialize must come before
 * allocateMessage; terminate drops the parameters, handlers, peer and context.
 */
#include "platform/vst3/controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vst {
namespace {

// A null pointer gives an empty string and is never read. Otherwise the length comes from
// plat::Utf16Length bounded by `limit`, which defaults to 128, the size of a String128.
std::u16string ToU16(const TChar* s, size_t limit = 128) {
  return s ? std::u16string(s, plat::Utf16Length(s, limit)) : std::u16string();
}

// The precision is clamped to 0..16 so a negative or huge value cannot reach the format. For
// example, v 0.5 with precision 2 gives "0.50". Text longer than the 64-char buffer is cut short
// by snprintf.
void FormatNumber(double v, int32 precision, String128 out) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", std::clamp(precision, 0, 16), v);
  plat::CopyToString128(out, plat::Utf8ToUtf16(buf));
}

// strtod reads the longest leading number, so trailing text is accepted: "3.5 dB" gives 3.5. Input
// with no number, and results that are infinite or NaN (as "inf" parses), return false and leave
// `out` unchanged.
bool ParseNumber(const TChar* s, double& out) {
  if (!s) return false;
  const std::string text = plat::Utf16ToUtf8(ToU16(s));
  const char* begin = text.c_str();
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

// --- Parameter -------------------------------------------------------------------------------

Parameter::Parameter() { std::memset(&info_, 0, sizeof info_); }

// Unlike the titled constructor, this one takes the info's default as it stands and does not clamp
// it.
Parameter::Parameter(const ParameterInfo& info) : info_(info), valueNormalized_(info.defaultNormalizedValue) {}

Parameter::Parameter(const TChar* title, ParamID tag, const TChar* units, ParamValue defaultValueNormalized,
                     int32 stepCount, int32 flags, UnitID unitID, const TChar* shortTitle) {
  std::memset(&info_, 0, sizeof info_);
  info_.id = tag;
  plat::CopyToString128(info_.title, title);
  plat::CopyToString128(info_.units, units);
  plat::CopyToString128(info_.shortTitle, shortTitle);
  // A negative step count is raised to 0, which means continuous.
  info_.stepCount = std::max(stepCount, 0);
  // The default is clamped to 0..1 and also becomes the starting value.
  info_.defaultNormalizedValue = std::clamp(defaultValueNormalized, 0., 1.);
  info_.flags = flags;
  info_.unitId = unitID;
  valueNormalized_ = info_.defaultNormalizedValue;
}

// NaN becomes 0 and every other value is clamped. The result is true only when the stored value
// changes: with 1.0 stored, setting 1.5 clamps to 1.0 and returns false.
bool Parameter::setNormalized(ParamValue v) {
  v = std::isnan(v) ? 0. : std::clamp(v, 0., 1.);
  if (v == valueNormalized_) return false;
  valueNormalized_ = v;
  return true;
}

// A step count of 1 marks a toggle. Above 0.5 shows "On"; exactly 0.5 shows "Off".
void Parameter::toString(ParamValue valueNormalized, String128 string) const {
  if (info_.stepCount == 1) {
    plat::CopyToString128(string, valueNormalized > 0.5 ? u"On" : u"Off");
    return;
  }
  FormatNumber(valueNormalized, precision_, string);
}

// The parsed number is taken directly as the normalized value, with no range check here.
bool Parameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  return ParseNumber(string, valueNormalized);
}

// --- RangeParameter --------------------------------------------------------------------------

RangeParameter::RangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
                               ParamValue maxPlain, ParamValue defaultValuePlain, int32 stepCount, int32 flags,
                               UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0., stepCount, flags, unitID, shortTitle), minPlain_(minPlain), maxPlain_(maxPlain) {
  // The base was built with a default of 0, because minPlain_ and maxPlain_ did not exist yet;
  // here the default is recomputed with this class's toNormalized. For example, min 20, max 20000
  // and default 1000 (continuous) gives 980/19980, about 0.049.
  info_.defaultNormalizedValue = valueNormalized_ = std::clamp(toNormalized(defaultValuePlain), 0., 1.);
}

// Stepped ranges split 0..1 into stepCount+1 equal bins, capped at stepCount. With min 0 and 4
// steps, v 0.5 gives floor(2.5)=2, and v 1.0 gives floor(5)=5, capped to 4. A step count of 0 or 1
// takes the linear path.
ParamValue RangeParameter::toPlain(ParamValue v) const {
  if (info_.stepCount > 1)
    return minPlain_ + std::min<double>(info_.stepCount, std::floor(v * (info_.stepCount + 1)));
  return minPlain_ + v * (maxPlain_ - minPlain_);
}

// Stepped values map back to step/stepCount: with 4 steps, plain 2 gives 0.5, which toPlain turns
// back into 2. Equal min and max return 0 rather than dividing by zero.
ParamValue RangeParameter::toNormalized(ParamValue plain) const {
  if (info_.stepCount > 1) return (plain - minPlain_) / info_.stepCount;
  if (maxPlain_ == minPlain_) return 0.;
  return (plain - minPlain_) / (maxPlain_ - minPlain_);
}

// Stepped values print with no decimals, continuous ones with precision_.
void RangeParameter::toString(ParamValue valueNormalized, String128 string) const {
  const double plain = toPlain(valueNormalized);
  FormatNumber(plain, info_.stepCount > 1 ? 0 : precision_, string);
}

// The plain value is clamped to the range whichever of min and max is larger, then normalized and
// clamped again. For example, min 0 and max 10 with "15" gives 10, which gives 1.0.
bool RangeParameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  double plain = 0;
  if (!ParseNumber(string, plain)) return false;
  plain = std::clamp(plain, std::min(minPlain_, maxPlain_), std::max(minPlain_, maxPlain_));
  valueNormalized = std::clamp(toNormalized(plain), 0., 1.);
  return true;
}

// --- StringListParameter ---------------------------------------------------------------------

StringListParameter::StringListParameter(const TChar* title, ParamID tag, const TChar* units, int32 flags,
                                         UnitID unitID, const TChar* shortTitle)
    : Parameter(title, tag, units, 0., 0, flags, unitID, shortTitle) {}

// Keeps stepCount equal to count-1: one string gives 0, three give 2.
void StringListParameter::appendString(const std::u16string& string) {
  strings_.push_back(string);
  info_.stepCount = static_cast<int32>(strings_.size()) - 1;
}

// Replacing a string leaves the count, and so the step count, unchanged.
bool StringListParameter::replaceString(int32 index, const std::u16string& string) {
  if (index < 0 || index >= getStringCount()) return false;
  strings_[index] = string;
  return true;
}

ParamValue StringListParameter::toPlain(ParamValue v) const {
  if (info_.stepCount <= 0) return 0.;
  return std::min<double>(info_.stepCount, std::floor(v * (info_.stepCount + 1)));
}

ParamValue StringListParameter::toNormalized(ParamValue plain) const {
  if (info_.stepCount <= 0) return 0.;
  return plain / info_.stepCount;
}

// An index outside the list, as with no strings at all, gives an empty string.
void StringListParameter::toString(ParamValue valueNormalized, String128 string) const {
  const int32 index = static_cast<int32>(toPlain(valueNormalized));
  plat::CopyToString128(string, index >= 0 && index < getStringCount() ? std::u16string_view(strings_[index])
                                                                        : std::u16string_view());
}

// The match is exact and case-sensitive, and the first equal string wins. Index i becomes
// i/stepCount; a one-string list gives 0.
bool StringListParameter::fromString(const TChar* string, ParamValue& valueNormalized) const {
  const std::u16string text = ToU16(string);
  for (int32 i = 0; i < getStringCount(); ++i) {
    if (strings_[i] == text) {
      valueNormalized = toNormalized(i);
      return true;
    }
  }
  return false;
}

// --- ParameterContainer ----------------------------------------------------------------------

ParameterContainer::~ParameterContainer() { removeAll(); }

// Takes over one reference to p. When the id is already present, p is released and null is
// returned, so the caller must not use p afterwards. index_ maps each id to its position in
// params_.
Parameter* ParameterContainer::addParameter(Parameter* p) {
  if (!p) return nullptr;
  if (index_.count(p->getInfo().id)) {
    p->refRelease();
    return nullptr;
  }
  index_[p->getInfo().id] = params_.size();
  params_.push_back(p);
  return p;
}

Parameter* ParameterContainer::addParameter(const ParameterInfo& info) { return addParameter(new Parameter(info)); }

Parameter* ParameterContainer::addParameter(const TChar* title, const TChar* units, int32 stepCount,
                                            ParamValue defaultValueNormalized, int32 flags, ParamID tag,
                                            UnitID unitID, const TChar* shortTitle) {
  return addParameter(new Parameter(title, tag, units, defaultValueNormalized, stepCount, flags, unitID, shortTitle));
}

// Looks the id up through index_, so lookup does not scan the list.
Parameter* ParameterContainer::getParameter(ParamID tag) const {
  auto it = index_.find(tag);
  return it == index_.end() ? nullptr : params_[it->second];
}

// The index is the position in order of addition.
Parameter* ParameterContainer::getParameterByIndex(int32 index) const {
  return index >= 0 && index < getParameterCount() ? params_[index] : nullptr;
}

// Both members are emptied before any release runs, so the container is already empty when
// references drop, and a second call releases nothing.
void ParameterContainer::removeAll() {
  std::vector<Parameter*> old;
  old.swap(params_);
  index_.clear();
  for (Parameter* p : old) p->refRelease();
}

// --- ComponentBase ---------------------------------------------------------------------------

ComponentBase::~ComponentBase() {
  // Drops whatever references terminate did not already drop.
  if (peerConnection_) peerConnection_->release();
  if (hostContext_) hostContext_->release();
}

// A null obj is rejected before anything is written through it. When no listed interface matches,
// *obj is cleared and kNoInterface returned. FUnknown is answered through IPluginBase.
tresult PLUGIN_API ComponentBase::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IPluginBase)
  VST_QUERY(IConnectionPoint)
  VST_QUERY_VIA(FUnknown, IPluginBase)
  *obj = nullptr;
  return kNoInterface;
}

// Only one context may be held, so a second initialize returns kResultFalse. A null context is
// accepted but leaves nothing held, so a later initialize can still succeed.
tresult PLUGIN_API ComponentBase::initialize(FUnknown* context) {
  if (hostContext_) return kResultFalse;
  hostContext_ = context;
  if (hostContext_) hostContext_->addRef();
  return kResultOk;
}

// Each pointer is cleared before the call out, so a peer that calls back disconnect(this) finds no
// peer and gets kResultFalse instead of releasing it twice.
tresult PLUGIN_API ComponentBase::terminate() {
  if (IConnectionPoint* peer = peerConnection_) {
    peerConnection_ = nullptr;
    peer->disconnect(this);
    peer->release();
  }
  if (FUnknown* context = hostContext_) {
    hostContext_ = nullptr;
    context->release();
  }
  return kResultOk;
}

// Only one peer at a time: connect returns kResultFalse until the current peer disconnects.
tresult PLUGIN_API ComponentBase::connect(IConnectionPoint* other) {
  if (!other) return kInvalidArgument;
  if (peerConnection_) return kResultFalse;
  peerConnection_ = other;
  other->addRef();
  return kResultTrue;
}

// Only the current peer can disconnect; any other pointer returns kResultFalse.
tresult PLUGIN_API ComponentBase::disconnect(IConnectionPoint* other) {
  if (!peerConnection_ || other != peerConnection_) return kResultFalse;
  peerConnection_ = nullptr;
  other->release();
  return kResultTrue;
}

// The base handles no messages: any message gives kResultFalse, and null gives kInvalidArgument.
tresult PLUGIN_API ComponentBase::notify(IMessage* message) { return message ? kResultFalse : kInvalidArgument; }

// Needs a context from initialize that provides IHostApplication. The iid is copied into a local
// TUID for createInstance's arguments. The app reference is released before returning. The message
// belongs to the caller; null on any failure.
IMessage* ComponentBase::allocateMessage() const {
  if (!hostContext_) return nullptr;
  IHostApplication* app = nullptr;
  if (hostContext_->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) != kResultOk || !app)
    return nullptr;
  TUID id;
  std::memcpy(id, IMessage::iid, 16);
  void* m = nullptr;
  if (app->createInstance(id, id, &m) != kResultOk) m = nullptr;
  app->release();
  return static_cast<IMessage*>(m);
}

// Hands the message to the peer's notify, or gives kResultFalse without a peer.
tresult ComponentBase::sendMessage(IMessage* message) const {
  if (!message) return kInvalidArgument;
  return peerConnection_ ? peerConnection_->notify(message) : kResultFalse;
}

// --- EditController --------------------------------------------------------------------------

EditController::~EditController() { releaseHandlers(); }

tresult PLUGIN_API EditController::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IEditController)
  VST_QUERY(IEditController2)
  return ComponentBase::queryInterface(queryIid, obj);
}

tresult PLUGIN_API EditController::initialize(FUnknown* context) { return ComponentBase::initialize(context); }

// Parameters and handlers are released before the base drops the host context and peer.
tresult PLUGIN_API EditController::terminate() {
  parameters.removeAll();
  releaseHandlers();
  return ComponentBase::terminate();
}

// componentHandler2_ holds its own reference from queryInterface, so both pointers are released
// separately.
void EditController::releaseHandlers() {
  if (componentHandler2_) componentHandler2_->release();
  if (componentHandler_) componentHandler_->release();
  componentHandler2_ = nullptr;
  componentHandler_ = nullptr;
}

tresult PLUGIN_API EditController::setComponentState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API EditController::setState(IBStream*) { return kNotImplemented; }
tresult PLUGIN_API EditController::getState(IBStream*) { return kNotImplemented; }

int32 PLUGIN_API EditController::getParameterCount() { return parameters.getParameterCount(); }

// Copies the info of the parameter at that position; an index out of range gives kResultFalse.
tresult PLUGIN_API EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  Parameter* p = parameters.getParameterByIndex(paramIndex);
  if (!p) return kResultFalse;
  info = p->getInfo();
  return kResultTrue;
}

// Both an unknown tag and a null output buffer give kResultFalse.
tresult PLUGIN_API EditController::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string) {
  Parameter* p = getParameterObject(tag);
  if (!p || !string) return kResultFalse;
  p->toString(valueNormalized, string);
  return kResultTrue;
}

tresult PLUGIN_API EditController::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized) {
  Parameter* p = getParameterObject(tag);
  if (!p) return kResultFalse;
  return p->fromString(string, valueNormalized) ? kResultTrue : kResultFalse;
}

// An unknown tag passes the value through unchanged, in both directions.
ParamValue PLUGIN_API EditController::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized) {
  Parameter* p = getParameterObject(tag);
  return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue PLUGIN_API EditController::plainParamToNormalized(ParamID tag, ParamValue plainValue) {
  Parameter* p = getParameterObject(tag);
  return p ? p->toNormalized(plainValue) : plainValue;
}

// An unknown tag reads as 0.
ParamValue PLUGIN_API EditController::getParamNormalized(ParamID tag) {
  Parameter* p = getParameterObject(tag);
  return p ? p->getNormalized() : 0.;
}

// Succeeds for any known tag, even when setNormalized clamps the value or leaves it unchanged.
tresult PLUGIN_API EditController::setParamNormalized(ParamID tag, ParamValue value) {
  Parameter* p = getParameterObject(tag);
  if (!p) return kResultFalse;
  p->setNormalized(value);
  return kResultTrue;
}

// Passing the current handler again keeps its references as they are. Otherwise the old handlers
// are released first and the new one gets a reference. IComponentHandler2 is kept only if the
// handler answers its query. Passing null just clears both.
tresult PLUGIN_API EditController::setComponentHandler(IComponentHandler* handler) {
  if (handler == componentHandler_) return kResultTrue;
  releaseHandlers();
  componentHandler_ = handler;
  if (handler) {
    handler->addRef();
    IComponentHandler2* h2 = nullptr;
    if (handler->queryInterface(IComponentHandler2::iid, reinterpret_cast<void**>(&h2)) == kResultOk)
      componentHandler2_ = h2;
  }
  return kResultTrue;
}

IPlugView* PLUGIN_API EditController::createView(FIDString) { return nullptr; }

tresult PLUGIN_API EditController::setKnobMode(KnobMode mode) {
  hostKnobMode_ = mode;
  return kResultTrue;
}
tresult PLUGIN_API EditController::openHelp(TBool) { return kResultFalse; }
tresult PLUGIN_API EditController::openAboutBox(TBool) { return kResultFalse; }

// Without a handler each edit call gives kResultFalse. A gesture is beginEdit, then any
// performEdit calls, then endEdit on the same tag.
tresult EditController::beginEdit(ParamID tag) {
  return componentHandler_ ? componentHandler_->beginEdit(tag) : kResultFalse;
}
tresult EditController::performEdit(ParamID tag, ParamValue valueNormalized) {
  return componentHandler_ ? componentHandler_->performEdit(tag, valueNormalized) : kResultFalse;
}
tresult EditController::endEdit(ParamID tag) {
  return componentHandler_ ? componentHandler_->endEdit(tag) : kResultFalse;
}
// Group edits, dirty state and editor requests need IComponentHandler2 and give kNotImplemented
// without it.
tresult EditController::startGroupEdit() {
  return componentHandler2_ ? componentHandler2_->startGroupEdit() : kNotImplemented;
}
tresult EditController::finishGroupEdit() {
  return componentHandler2_ ? componentHandler2_->finishGroupEdit() : kNotImplemented;
}
tresult EditController::setDirty(TBool state) {
  return componentHandler2_ ? componentHandler2_->setDirty(state) : kNotImplemented;
}
tresult EditController::requestOpenEditor(FIDString name) {
  return componentHandler2_ ? componentHandler2_->requestOpenEditor(name) : kNotImplemented;
}

// --- Unit and ProgramList --------------------------------------------------------------------

Unit::Unit(const TChar* name, UnitID unitId, UnitID parentUnitId, ProgramListID programListId) {
  // Zeroed first, so fields not set here read as 0.
  std::memset(&info_, 0, sizeof info_);
  info_.id = unitId;
  info_.parentUnitId = parentUnitId;
  info_.programListId = programListId;
  plat::CopyToString128(info_.name, name);
}

ProgramList::ProgramList(const TChar* name, ProgramListID listId, UnitID unitId) : unitId_(unitId) {
  std::memset(&info_, 0, sizeof info_);
  info_.id = listId;
  plat::CopyToString128(info_.name, name);
}

// Releases the reference the list keeps on its program parameter, if getParameter made one.
ProgramList::~ProgramList() {
  if (parameter_) parameter_->refRelease();
}

// names_ and attributes_ grow together so one index reaches both. A parameter that already exists
// gets the new name too. The first program returns 0.
int32 ProgramList::addProgram(const TChar* name) {
  names_.push_back(ToU16(name));
  attributes_.emplace_back();
  info_.programCount = getCount();
  if (parameter_) parameter_->appendString(names_.back());
  return getCount() - 1;
}

// Keeps the program parameter's string for that index in step with the name.
bool ProgramList::setProgramName(int32 programIndex, const TChar* name) {
  if (programIndex < 0 || programIndex >= getCount()) return false;
  names_[programIndex] = ToU16(name);
  if (parameter_) parameter_->replaceString(programIndex, names_[programIndex]);
  return true;
}

tresult ProgramList::getProgramName(int32 programIndex, String128 name) const {
  if (programIndex < 0 || programIndex >= getCount() || !name) return kResultFalse;
  plat::CopyToString128(name, names_[programIndex]);
  return kResultTrue;
}

// A second call with the same attribute id overwrites the value. A null value is stored as an
// empty string.
bool ProgramList::setProgramInfo(int32 programIndex, CString attributeId, const TChar* value) {
  if (programIndex < 0 || programIndex >= getCount() || !attributeId) return false;
  attributes_[programIndex][attributeId] = ToU16(value);
  return true;
}

tresult ProgramList::getProgramInfo(int32 programIndex, CString attributeId, String128 value) const {
  if (programIndex < 0 || programIndex >= getCount() || !attributeId || !value) return kResultFalse;
  auto it = attributes_[programIndex].find(attributeId);
  if (it == attributes_[programIndex].end()) return kResultFalse;
  plat::CopyToString128(value, it->second);
  return kResultTrue;
}

// Built on first call from the names so far, with the list id as parameter id and a program-change
// list flag. Later calls return the same object without adding a reference, so only one container
// may be given it.
Parameter* ProgramList::getParameter() {
  if (!parameter_) {
    parameter_ = new StringListParameter(
        info_.name, static_cast<ParamID>(info_.id), nullptr,
        ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsProgramChange, unitId_);
    for (const std::u16string& n : names_) parameter_->appendString(n);
    parameter_->refAdd();  // one for the list, one for the container the caller adds it to
  }
  return parameter_;
}

// The pitch-name map is added before the program so its index matches the new name's index.
int32 ProgramListWithPitchNames::addProgram(const TChar* name) {
  pitchNames_.emplace_back();
  return ProgramList::addProgram(name);
}

// Pitch must be a MIDI note 0..127; a null name is stored as an empty string.
bool ProgramListWithPitchNames::setPitchName(int32 programIndex, int16 pitch, const TChar* pitchName) {
  if (programIndex < 0 || programIndex >= getCount() || pitch < 0 || pitch > 127) return false;
  pitchNames_[programIndex][pitch] = ToU16(pitchName);
  return true;
}

// True only when a name for that pitch was there to remove.
bool ProgramListWithPitchNames::removePitchName(int32 programIndex, int16 pitch) {
  if (programIndex < 0 || programIndex >= getCount()) return false;
  return pitchNames_[programIndex].erase(pitch) > 0;
}

// kResultTrue only when the program has at least one pitch name.
tresult ProgramListWithPitchNames::hasPitchNames(int32 programIndex) const {
  if (programIndex < 0 || programIndex >= getCount()) return kResultFalse;
  return pitchNames_[programIndex].empty() ? kResultFalse : kResultTrue;
}

// A pitch outside 0..127 is simply not found and gives kResultFalse.
tresult ProgramListWithPitchNames::getPitchName(int32 programIndex, int16 midiPitch, String128 name) const {
  if (programIndex < 0 || programIndex >= getCount() || !name) return kResultFalse;
  auto it = pitchNames_[programIndex].find(midiPitch);
  if (it == pitchNames_[programIndex].end()) return kResultFalse;
  plat::CopyToString128(name, it->second);
  return kResultTrue;
}

// --- EditControllerEx1 -----------------------------------------------------------------------

EditControllerEx1::~EditControllerEx1() {
  // Program lists are released before units.
  removeAllProgramLists();
  removeAllUnits();
}

tresult PLUGIN_API EditControllerEx1::queryInterface(const TUID queryIid, void** obj) {
  if (!obj) return kInvalidArgument;
  VST_QUERY(IUnitInfo)
  return EditController::queryInterface(queryIid, obj);
}

// Takes over the reference. Units are not checked for duplicate ids, unlike program lists.
bool EditControllerEx1::addUnit(Unit* unit) {
  if (!unit) return false;
  units_.push_back(unit);
  return true;
}

// A duplicate list id releases the passed list and returns false, so the caller must not use it
// afterwards.
bool EditControllerEx1::addProgramList(ProgramList* list) {
  if (!list) return false;
  if (getProgramList(list->getID())) {
    list->refRelease();
    return false;
  }
  programLists_.push_back(list);
  return true;
}

// A linear scan; the first list with the id wins.
ProgramList* EditControllerEx1::getProgramList(ProgramListID listId) const {
  for (ProgramList* l : programLists_)
    if (l->getID() == listId) return l;
  return nullptr;
}

void EditControllerEx1::removeAllUnits() {
  std::vector<Unit*> old;
  old.swap(units_);
  for (Unit* u : old) u->refRelease();
}

void EditControllerEx1::removeAllProgramLists() {
  std::vector<ProgramList*> old;
  old.swap(programLists_);
  for (ProgramList* l : old) l->refRelease();
}

// After a rename the host is told that the whole list changed. The answer is kResultTrue even when
// that notice fails.
tresult EditControllerEx1::setProgramName(ProgramListID listId, int32 programIndex, const TChar* name) {
  ProgramList* list = getProgramList(listId);
  if (!list || !list->setProgramName(programIndex, name)) return kResultFalse;
  notifyProgramListChange(listId, kAllProgramInvalid);
  return kResultTrue;
}

// IUnitHandler is queried on each call and released straight after; without a handler or that
// interface the result is kResultFalse.
tresult EditControllerEx1::notifyProgramListChange(ProgramListID listId, int32 programIndex) {
  if (!componentHandler_) return kResultFalse;
  IUnitHandler* unitHandler = nullptr;
  if (componentHandler_->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&unitHandler)) != kResultOk ||
      !unitHandler)
    return kResultFalse;
  const tresult r = unitHandler->notifyProgramListChange(listId, programIndex);
  unitHandler->release();
  return r;
}

// Reports the unit last stored by selectUnit.
tresult EditControllerEx1::notifyUnitSelection() {
  if (!componentHandler_) return kResultFalse;
  IUnitHandler* unitHandler = nullptr;
  if (componentHandler_->queryInterface(IUnitHandler::iid, reinterpret_cast<void**>(&unitHandler)) != kResultOk ||
      !unitHandler)
    return kResultFalse;
  const tresult r = unitHandler->notifyUnitSelection(selectedUnit_);
  unitHandler->release();
  return r;
}

int32 PLUGIN_API EditControllerEx1::getUnitCount() { return static_cast<int32>(units_.size()); }

// Units are listed in order of addition; an index out of range gives kResultFalse.
tresult PLUGIN_API EditControllerEx1::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
  info = units_[unitIndex]->getInfo();
  return kResultTrue;
}

int32 PLUGIN_API EditControllerEx1::getProgramListCount() { return static_cast<int32>(programLists_.size()); }

// Lists are indexed in order of addition, not by list id.
tresult PLUGIN_API EditControllerEx1::getProgramListInfo(int32 listIndex, ProgramListInfo& info) {
  if (listIndex < 0 || listIndex >= getProgramListCount()) return kResultFalse;
  info = programLists_[listIndex]->getInfo();
  return kResultTrue;
}

tresult PLUGIN_API EditControllerEx1::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
  ProgramList* list = getProgramList(listId);
  return list ? list->getProgramName(programIndex, name) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                                     String128 attributeValue) {
  ProgramList* list = getProgramList(listId);
  return list ? list->getProgramInfo(programIndex, attributeId, attributeValue) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::hasProgramPitchNames(ProgramListID listId, int32 programIndex) {
  ProgramList* list = getProgramList(listId);
  return list ? list->hasPitchNames(programIndex) : kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                          String128 name) {
  ProgramList* list = getProgramList(listId);
  return list ? list->getPitchName(programIndex, midiPitch, name) : kResultFalse;
}

// The id is stored without checking that such a unit exists.
tresult PLUGIN_API EditControllerEx1::selectUnit(UnitID unitId) {
  selectedUnit_ = unitId;
  return kResultTrue;
}

// Buses are not mapped to units, so every query gives kResultFalse.
tresult PLUGIN_API EditControllerEx1::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) {
  return kResultFalse;
}

tresult PLUGIN_API EditControllerEx1::setUnitProgramData(int32, int32, IBStream*) { return kResultFalse; }

}  // namespace Vst
