#pragma once
// The module component: a component that holds other components. Its contents (child list and
// link list) live in CModuleContents; its connectors stand for the module input and output
// components inside it (model/module_io.h), which keep their order and their types. Every push
// that arrives at a module input is re-sent from inside, every pull that arrives at a module
// output is answered from inside; the forwarders come from the operation table.
#include <cstdint>
#include <string>
#include <vector>

#include "model/inst.h"
#include "model/module_gui.h"

class CInstAllIn;
class CInstWirelessIn;
class CModulePanelProxy;
class CModulePropertiesProxy;
class CInstAllOut;
class CInstPresetStorage;
class CInstWirelessIn;
class CLoadProgress;

// What CModuleContents::CountTree counts (all zero at the start).
struct CSchematicStats {
  int32_t links = 0;
  int32_t modules = 0;
  int32_t components = 0;
  int32_t largestContentsVisited = 0;
  int32_t contentsVisited = 0;
  int32_t wirelessReceivers = 0;  // added by the engine
  int32_t propertyLinks = 0;
  int32_t propertyModules = 0;
  int32_t propertyComponents = 0;
  int32_t propertyNesting = 0;  // work counter, back to 0 at the end
  int32_t syncedModules = 0;
};

class CModuleContents {
 public:
  explicit CModuleContents(CInstCustom* owner = nullptr) : m_owner(owner) {}
  CModuleContents(const CModuleContents&) = delete;
  CModuleContents& operator=(const CModuleContents&) = delete;
  ~CModuleContents();

  CInstCustom* GetOwner() const { return m_owner; }
  // Appends the component and stores its index in it (not activated).
  void AppendChild(CInst* c);
  // At the component's stored index when that lies inside the list, else at the end; then the
  // component's InsertIntoSchematic and a renumbering.
  void InsertChild(CInst* c);
  // Takes the component out (not deleted: the caller owns it now): its RemoveFromSchematic, the
  // engine drops its pending redraws, renumbering.
  void RemoveChild(CInst* c);
  // Every child's index := its position.
  void Renumber();
  bool ContainsChild(const CInst* c) const;
  const std::vector<CInst*>& GetChildren() const { return m_children; }
  size_t GetChildCount() const { return m_children.size(); }
  // Appends a link unless it is listed already.
  void AddLink(CLink* link);
  void RemoveLink(CLink* link);
  const std::vector<CLink*>& GetLinks() const { return m_links; }
  // The contents record (model/records.cpp): the children's records, then the links'.
  void Load(CArchive& ar, int32_t version);
  void Save(CArchive& ar);
  // Deletes every child in order (a script component is handed to the script shutdown, which
  // deletes it once its interpreter side is down), then every link.
  void Clear();

  // Every child of that type id; a child module of another type is searched too.
  void CollectChildrenOfType(std::vector<CInst*>& list, int typeId) const;
  // (largest x + width, largest y + height) of the children's boxes at zoom 1, from (0, 0).
  CPointF GetExtent() const;
  void CountTree(CSchematicStats& s, bool modules, bool components, bool links, bool synced) const;

 private:
  CInstCustom* m_owner;
  std::vector<CLink*> m_links;
  std::vector<CInst*> m_children;
};

// Shuts a script component down (type 1110) and deletes it afterwards; the scripting bridge
// installs it. Without one the component is deleted at once.
using ScriptComponentShutdown = void (*)(CInst* component);
void SetScriptComponentShutdown(ScriptComponentShutdown shutdown);

// A progress-bar control (32-bit range and position).
class IProgressBar {
 public:
  virtual ~IProgressBar() = default;
  virtual void SetRange(int32_t low, int32_t high) = 0;
  virtual void SetPosition(int32_t position) = 0;
};

// Counts components while a schematic is saved or loaded, moves an attached bar and carries the
// cancel flag. One per engine at most: the engine's current one is found with Current (the list
// of progress objects is locked; an object is used by the thread that loads its engine).
class CLoadProgress {
 public:
  // A count of 0 or less becomes the number of modules outside property panels in the engine's
  // root tree.
  CLoadProgress(CSynth* engine, int32_t expected);
  ~CLoadProgress();
  CLoadProgress(const CLoadProgress&) = delete;
  CLoadProgress& operator=(const CLoadProgress&) = delete;

  static CLoadProgress* Current(const CSynth* engine);

  // One step (never past the total); with pump, lets waiting window messages run (outside run
  // modes 4 and 5) and moves the bar, at multiples of the step only when one is set.
  void Advance(bool pump);
  void Finish();
  void AttachBar(IProgressBar* bar);
  void SetStep(int32_t step) { m_step = step; }
  void Cancel() { m_cancelled = true; }
  bool IsCancelled() const { return m_cancelled; }
  int32_t GetPosition() const { return m_position; }
  int32_t GetTotal() const { return m_total; }

 private:
  int32_t m_position = 0;
  int32_t m_total;
  int32_t m_step = 0;
  bool m_cancelled = false;
  CSynth* m_engine;
  IProgressBar* m_bar = nullptr;
};

// Lets the calling thread's waiting window messages (up to the system-command message) run; the
// UI run loop installs it. Without one nothing is pumped.
void SetLoadProgressMessagePump(void (*pump)());

// The module behind a property panel; the front-panel code installs it. Without one, property
// panels are not entered when the tree is counted.
using PropertyPanelModule = CInstCustom* (*)(CPropertyGui* panel);
void SetPropertyPanelModule(PropertyPanelModule lookup);
// The module behind a property panel through the installed lookup (null without one).
CInstCustom* GetPropertyPanelModule(CPropertyGui* panel);

// Creates the component of a type id: the component factory (ComponentFactory::Create) unless
// another creator is put in place; null restores the factory.
using ComponentCreator = CInst* (*)(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
void SetComponentCreator(ComponentCreator creator);

// Loads the contents of a built-in "MODULE" resource into a module. The default (also after
// null) reads the resource compiled into the binary (model/records.h); a missing or short
// resource raises the archive's end-of-file exception.
using ModuleResourceLoader = void (*)(CInstCustom* module, int resourceId);
void SetModuleResourceLoader(ModuleResourceLoader loader);

// Set only while a module's load runs its two type-resolution passes: a typed module connector
// without links on either side then keeps its type. Per thread: each thread's load has its own.
extern thread_local bool g_moduleLoadResolving;

class CInstCustom : public CInst {
 public:
  // Type ids 542 and 543 become 1. A module without parent is a root module and answers the
  // engine for its tree.
  CInstCustom(int typeId, CSynth* engine, CInstCustom* parent, int x, int y);
  ~CInstCustom() override;

  CInst* Duplicate(CInstCustom* target) override;
  void RemoveFromSchematic() override;
  void InsertIntoSchematic() override;
  void Deactivate() override;
  void Activate() override;
  void ReLinkStreamInputs() override;
  void ReLinkStreamInputsGuarded() override;
  CRectF GetSchematicRect(float zoom) override;
  void ResizeInSchematic(float width, float height) override;
  bool IsResizable() override { return true; }
  bool IsInputInSoundProcess(CSoundProcess* process, int32_t index) override;
  bool IsOutputInSoundProcess(CSoundProcess* process, int32_t index) override;
  void OnInputLinksChanged(int32_t index) override;
  void OnOutputLinksChanged(int32_t index) override;
  bool IsModule() override { return true; }
  void ResolveRules() override;
  bool IsInputTemplate(int16_t index) override;
  bool IsOutputTemplate(int16_t index) override;
  void NotifyModuleTree() override;
  bool IsInputStream(int16_t index) override;
  bool IsOutputStream(int16_t index) override;
  CSynth* GetSynth() override;
  bool HasError() override { return m_errorMark; }
  void L2R_ReLink(int32_t stamp, int16_t index) override;
  void R2L_SetInOutType(int32_t stamp, int32_t type, int16_t index) override;
  void T_Event(CTimedEventBase* event, int32_t tag) override;
  void OnSchematicMouse(CMouseEvent& event) override;
  bool ContainsPoint(float x, float y) override;
  CMousePositionInfo* GetSchematicCursorInfo(const CPointF& point) override;
  // The module record (model/records.cpp); the type id is read by the caller. A read that fails
  // leaves the module empty and lets the exception through.
  void LoadFromArchive(CArchive& ar, int32_t version) override;
  void SaveToArchive(CArchive& ar) override;

  // The boundary forwarders (module.cpp): the operations marked M in model/inst_ops.inc.
  // ---- BEGIN generated: module-declarations (tools/opsgen/opsgen.py from model/inst_ops.inc; do not edit) ----
  CSchematicControlArea* R2L_GetWndArea(int32_t stamp, const CRectF& area, float factor, int16_t index) override;
  void R2L_AllocateOffsets(int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_BusAllocateOffsets(const std::string& name, int32_t stamp, int32_t& offset, int16_t index) override;
  void R2L_Compile(int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_BusCompile(const std::string& name, int32_t stamp, int32_t stage, uint8_t* code, int32_t& codeSize, int16_t index) override;
  void R2L_InitSound(int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  void R2L_InitData(int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitData(const std::string& name, int32_t stamp, CSoundProcess* process, int16_t index) override;
  void R2L_BusInitSound(const std::string& name, int32_t stamp, CPolyVoiceSetup* setup, int16_t index) override;
  int32_t R2L_GetOffset(int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetOffset(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_CaptureMouse(int32_t stamp, CLink* link, int16_t index) override;
  void R2L_ReleaseMouse(int32_t stamp, int16_t index) override;
  bool R2L_GetBoolean(int32_t stamp, int16_t index) override;
  int32_t R2L_GetInt(int32_t stamp, int16_t index) override;
  float R2L_GetFloat(int32_t stamp, int16_t index) override;
  void R2L_GetString(std::string& out, int32_t stamp, int16_t index) override;
  CRectF* R2L_GetArea(int32_t stamp, int16_t index) override;
  Gdiplus::StringFormat* R2L_GetStringFormat(int32_t stamp, int16_t index) override;
  CPointArray* R2L_GetPointArray(int32_t stamp, int16_t index) override;
  uint32_t* R2L_GetColor(int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_GetPen(int32_t stamp, float widthFactor, int16_t index) override;
  Gdiplus::Font* R2L_GetFont(int32_t stamp, float sizeFactor, int16_t index) override;
  Gdiplus::Bitmap* R2L_GetBitmap(int32_t stamp, int16_t index) override;
  CFrame* R2L_GetFrame(int32_t stamp, int16_t index) override;
  MemoryBlock* R2L_GetMem(int32_t stamp, int16_t index) override;
  CIntArray* R2L_GetIntArray(int32_t stamp, int16_t index) override;
  CFloatArray* R2L_GetFloatArray(int32_t stamp, int16_t index) override;
  CStringArray* R2L_GetStringArray(int32_t stamp, int16_t index) override;
  CBitmapArray* R2L_GetBitmapArray(int32_t stamp, int16_t index) override;
  CMemArray* R2L_GetMemArray(int32_t stamp, int16_t index) override;
  float R2L_BusGetFloat(const std::string& name, int32_t stamp, int16_t index) override;
  int32_t R2L_BusGetInt(const std::string& name, int32_t stamp, int16_t index) override;
  void R2L_BusGetString(std::string& out, const std::string& name, int32_t stamp, int16_t index) override;
  CRectF* R2L_BusGetArea(const std::string& name, int32_t stamp, int16_t index) override;
  uint32_t* R2L_BusGetColor(const std::string& name, int32_t stamp, int16_t index) override;
  Gdiplus::Pen* R2L_BusGetPen(const std::string& name, int32_t stamp, float widthFactor, int16_t index) override;
  CIntArray* R2L_BusGetIntArray(const std::string& name, int32_t stamp, int16_t index) override;
  CFloatArray* R2L_BusGetFloatArray(const std::string& name, int32_t stamp, int16_t index) override;
  CStringArray* R2L_BusGetStringArray(const std::string& name, int32_t stamp, int16_t index) override;
  CMousePositionInfo* L2R_GetMousePositionInfo(int32_t stamp, const CPointF& point, int16_t index) override;
  CInstCustom* R2L_GetInstCustom(int32_t stamp, int16_t index) override;
  void R2L_Invalidate(int32_t stamp, int16_t index) override;
  void R2L_InvalidateArea(int32_t stamp, const CRectF& area, int16_t index) override;
  void R2L_PresetFloatAutomation(int32_t parameter, float value, int16_t index) override;
  void R2L_PresetFloatAutomationRecording(int32_t parameter, bool recording, int16_t index) override;
  void L2R_TriggerId(int32_t stamp, int16_t index) override;
  void L2R_BusTriggerId(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_Midi(int32_t stamp, const MidiMessage& message, int16_t index) override;
  void L2R_MidiAllNotesOff(int32_t stamp, int16_t index) override;
  void L2R_GetGuiItems(int32_t stamp, CGuiItemList& items, int16_t index) override;
  void L2R_GetPresetInsts(std::vector<CInst*>& list, int16_t index) override;
  void L2R_Mouse(int32_t stamp, CMouseEvent& event, int16_t index) override;
  void L2R_Draw(int32_t stamp, Gdiplus::Graphics* g, float x, float y, float scale, int16_t index, const CRectF* clip) override;
  void L2R_SetVstParameter(int32_t parameter, float value, int16_t index) override;
  void L2R_SetNProgs(int32_t count, int16_t index, bool clear) override;
  void L2R_SetCurrentProg(int32_t program, int16_t index, bool forced) override;
  void L2R_ClearCurrentProg(int16_t index, bool fire) override;
  void L2R_SaveCurrentProg(int16_t index) override;
  void L2R_SetLock(bool lock, int16_t index) override;
  CParserRule* L2R_GetRule(int32_t stamp, int16_t index) override;
  void L2R_StreamReLink(int32_t pass, bool flag, int16_t index) override;
  void L2R_OffsetChange(int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_BusReLink(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_BusOffsetChange(const std::string& name, int32_t stamp, CInst* origin, int16_t index) override;
  void L2R_GetWirelessOuts(int32_t stamp, std::vector<CInstWirelessOut*>& list, int16_t index) override;
  CRectF* R2L_GetViewArea(int32_t stamp, int16_t index) override;
  void L2R_ViewAreaChanged(int32_t stamp, int16_t index) override;
  void R2L_BusSetInOutType(const std::string& name, int32_t stamp, int32_t type, int16_t index) override;
  float* R2L_GetColourMatrix(int32_t stamp, int16_t index) override;
  float* R2L_BusGetColourMatrix(const std::string& name, int32_t stamp, int16_t index) override;
  void L2R_VoiceNew(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, CInst* owner, int16_t index) override;
  void L2R_VoiceAttack(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceUpdate(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void L2R_VoiceRelease(int32_t stamp, int32_t voice, uint8_t note, uint8_t velocity, int32_t value, int16_t index) override;
  void R2L_BusGetNames(int32_t stamp, CStringArray& names, int16_t index) override;
  int32_t L2R_BusGetInputType(const std::string& name, int32_t stamp, int16_t index) override;
  CInstModuleGui* R2L_GetModuleGui(int32_t stamp, int16_t index) override;
  bool L2R_StreamIsActive(int32_t pass, int16_t index) override;
  void L2R_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void L2R_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_GetPolyStreamEndPoints(int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  void R2L_BusGetPolyStreamEndPoints(const std::string& name, int32_t stamp, CPolyEndPointList& list, int16_t index) override;
  // ---- END generated: module-declarations ----

  // Orders the module connectors by the position of their module input and output components,
  // numbers and places them, and grows the box to hold them.
  virtual void RebuildModuleConnectors();

  CModuleContents& GetContents() { return m_contents; }
  // Creates a component in this module (not yet appended to the contents).
  CInst* CreateChild(int typeId, CSynth* engine, int x, int y);
  // Creates, positions and appends a child.
  CInst* AddChild(int typeId, int x, int y);
  // A new link owned by this module, appended to the link list.
  CLink* CreateLink(CConnectorOut* out, CConnectorIn* in);
  // Adds a link between two children; nothing for indices out of range.
  CLink* ConnectChildren(CInst* source, CInst* target, int outputIndex, int inputIndex);
  // A failed load lets the exception through and leaves the module empty (no children, links,
  // connectors or proxies), as LoadFromArchive does.
  void LoadFromModuleResource(int resourceId);

  // Module input and output components; entry n stands for connector n.
  std::vector<CInstAllIn*>& ModuleInputs() { return m_moduleInputs; }
  std::vector<CInstAllOut*>& ModuleOutputs() { return m_moduleOutputs; }
  CConnectorIn* GetInputForComponent(const CInstAllIn* c);
  CConnectorOut* GetOutputForComponent(const CInstAllOut* c);
  void ResolveInputStreamTypes();
  void ResolveOutputStreamTypes();
  int32_t GetBoxWidth() const;
  int32_t GetBoxHeight() const;
  void SetBoxSize(int32_t width, int32_t height) {
    m_boxWidth = width;
    m_boxHeight = height;
  }
  void ResizeBox(float width, float height) { ResizeInSchematic(width, height); }

  // Tree queries, depth first in child order.
  CInst* FindChildByType(int typeId);
  void CollectChildrenOfType(std::vector<CInst*>& list, int typeId) const;
  CInstPresetStorage* FindPresetStorage();
  void SetPresetStorage(CInstPresetStorage* s) { m_presetStorage = s; }
  // The first direct child of the module help type (170).
  CInst* FindHelpComponent();
  // The direct children, a child module labelled with "(T)" replaced by its own children.
  void CollectChildrenFlattened(std::vector<CInst*>& list);
  CInst* GetEditorFocusInModule(bool secondSlot);

  // Wireless lookups (model/module_wireless.cpp). Collecting operations insert at the front of
  // the list while walking each child list from its end, so results come in child order.
  // Senders that match the component x (its input 0 type and label) or, for a type of 0 or
  // more, the pair; from this module upwards until a level has one.
  void CollectMatchingSenders(CInst* x, std::vector<CInstWirelessOut*>& list, int32_t type, const std::string& label);
  // Senders that match the receiver (may be null) or the pair, at every level up to the root.
  void CollectSendersForReceiver(CInstWirelessIn* receiver, std::vector<CInstWirelessOut*>& list, int32_t type,
                                 const std::string& label);
  // The scope search of a sender, run from its start module: every receiver it serves is offered
  // to it, depth first in child order.
  void CollectReceiversInScope(CInstWirelessOut* sender);
  // Every receiver of the tree without a sender (and the panel proxy's receiver).
  void CollectUnconnectedReceivers(std::vector<CInstWirelessIn*>& list);
  // After the component x (a sender, a receiver or a module) was added, relabelled or relinked
  // here: the senders concerned rematch.
  void MatchWirelessReceivers(CInst* x, int32_t type, const std::string& label);
  // Every sender of the tree and of the proxies rematches.
  void RefreshWirelessTree();
  // A direct child sender other than a module-level one, or a proxy sender, matches.
  bool HasMatchingSender(CInstWirelessOut* sender);
  // A direct child module-level sender matches.
  bool HasMatchingModuleSender(CInstWirelessOut* sender);
  // A child module holds a matching module-level sender among its direct children.
  bool ChildModuleHasMatchingModuleSender(CInstWirelessOut* sender);
  bool HasModuleWirelessSender();
  void CollectModuleWirelessSenders(std::vector<CInstWirelessOut*>& list);

  // Synchronisation ids: modules with the same positive id are copies of one another.
  int16_t GetSyncId() const { return m_syncId; }
  void SetSyncId(int16_t id) { m_syncId = id; }
  void SetSyncCountSuspended(bool on) { m_syncCountSuspended = on; }
  void ClearSyncIdTree();
  bool HasSyncCopy();
  bool HasSyncCopyIn(CInst* tree);
  int32_t CountSyncCopies();

  // The error-inside badge: set on this module and its ancestors; cleared bottom-up when no link
  // inside overflows and no child reports an error.
  void SetErrorMark();
  void ClearErrorMark();
  bool GetErrorMark() const { return m_errorMark; }
  // Left out of exports.
  bool IsExcluded() const { return m_excluded; }
  void SetExcluded(bool on) { m_excluded = on; }
  bool IsPropertiesPinned() const { return m_propertiesPinned; }
  void SetPropertiesPinned(bool on) { m_propertiesPinned = on; }
  uint8_t GetShiftX() const { return m_shiftX; }
  uint8_t GetShiftY() const { return m_shiftY; }

  float GetZoom() const { return m_zoom; }
  void SetZoom(float z) { m_zoom = z; }
  float GetViewX() const { return m_viewX; }
  float GetViewY() const { return m_viewY; }
  void SetView(float x, float y) {
    m_viewX = x;
    m_viewY = y;
  }
  // ---- front panels and properties panels (model/module_panels.cpp) ----
  // A module GUI inside announces itself (null: nothing is shown any more) and leaves.
  void SetModuleGui(IModuleGui* gui);
  void RemoveModuleGui(IModuleGui* gui);
  IModuleGui* GetShownGui() const { return m_shownGui; }
  IModuleGui* GetSecondGui() const { return m_secondGui; }
  const std::vector<IModuleGui*>& ModuleGuis() const { return m_moduleGuis; }
  // The first front panel (not a properties panel) of the list, and the first properties panel.
  IModuleGui* GetFrontPanelGui() const;
  IModuleGui* GetPropertiesPanelGui() const;
  bool HasFrontPanelGui() const { return GetFrontPanelGui() != nullptr; }
  bool HasPropertiesPanelGui() const { return GetPropertiesPanelGui() != nullptr; }
  int32_t CountFrontPanelGuis() const;
  bool IsModuleGuiPropertiesPanel() const;
  CRectF GetFrontPanelRect() const;
  // The editor's panel switches: the front panel on and off; properties panel and front panel.
  void ShowFrontPanel();
  void ShowPropertiesPanel();

  // The proxies stand in for a front panel or a properties panel the module does not have.
  void EnsurePanelProxy();
  void EnsurePropertiesProxy();
  void HidePanelProxy();
  void HidePropertiesProxy();
  IModuleGui* GetPanelProxyGui() const;
  CInstWirelessIn* GetPanelProxyReceiver() const;
  CInstWirelessOut* GetPanelProxySender() const;
  IModuleGui* GetPropertiesProxyGui() const;
  CInstWirelessOut* GetPropertiesProxySender() const;
  bool IsPanelProxyOn() const;
  bool IsPropertiesProxyOn() const;
  bool IsPanelProxyGui(const IModuleGui* gui) const;
  bool IsPanelProxyReceiver(const CInst* c) const;
  bool IsPanelProxySender(const CInst* c) const;
  bool IsPropertiesProxyGui(const IModuleGui* gui) const;
  bool IsPropertiesProxySender(const CInst* c) const;
  CModulePanelProxy* GetPanelProxy() const { return m_panelProxy; }
  CModulePropertiesProxy* GetPropertiesProxy() const { return m_propertiesProxy; }
  // Editor menu states.
  bool IsFrontPanelAvailable() const;
  bool IsPropertiesAvailable() const;

  // Panel queries of the editor and the front panel. The GUI asked: with front the first front
  // panel, else without properties the shown GUI, else the first properties panel.
  bool ForwardPanelCommand(CGuiItemList& items, bool front, bool properties);
  bool ForwardPanelQuery(std::vector<CInstWirelessIn*>& receivers, CInstWirelessOut*& sender, bool front,
                         bool properties);
  bool FrontPanelFlag() const;
  void SetFrontPanelFlag(bool value);
  bool TestFrontPanelFlags(uint8_t mask) const;
  bool QueryModuleGui();
  void InvalidateFrontPanel(const CRectF& rect);
  void RefreshPanelAndConnectors();

  // Property panels of the tree.
  void CreatePropertyGuisTree();
  void DetachPropertyGuisTree();
  void TriggerPropertyControls();
  void RefreshPropertiesSenders();

  void AddActiveChild(CInst* c);
  void RemoveActiveChild(CInst* c);
  const std::vector<CInst*>& GetActiveChildren() const { return m_activeChildren; }

 private:
  void ErrorMarkChanged();
  CConnectorOut* InnerOutput(int16_t index) const;
  CConnectorIn* InnerInput(int16_t index) const;
  CInstAllIn* ModuleInput(int16_t index) const;
  CInstAllOut* ModuleOutput(int16_t index) const;
  void StoreBoxHeight(int32_t height);

  // After a load that failed: no children, links, proxies, connectors or module GUIs are left
  // (the loaded state of the module itself is kept).
  void EmptyAfterFailedLoad();
  // The module record's fields, contents and connectors (LoadFromArchive without its guards).
  void LoadRecord(CArchive& ar, int32_t version);
  void ApplyShownGuiMode(uint8_t mode);
  uint8_t GetShownGuiMode() const;
  void DestroyProxies();

  std::vector<IModuleGui*> m_moduleGuis;
  int32_t m_boxWidth = 6;
  int32_t m_boxHeight = 3;
  CSynth* m_ownEngine;
  int32_t m_moduleRelinkStamp = -1;
  std::vector<CInst*> m_activeChildren;
  std::vector<CInstAllOut*> m_moduleOutputs;
  std::vector<CInstAllIn*> m_moduleInputs;
  float m_viewX = 0.0f;
  float m_viewY = 0.0f;
  CInstPresetStorage* m_presetStorage = nullptr;
  IModuleGui* m_shownGui = nullptr;
  IModuleGui* m_secondGui = nullptr;
  CModulePanelProxy* m_panelProxy = nullptr;
  CModulePropertiesProxy* m_propertiesProxy = nullptr;
  CModuleContents m_contents;
  float m_zoom;
  uint8_t m_shiftX = 0;
  uint8_t m_shiftY = 0;
  int16_t m_syncId = 0;
  bool m_propertiesPinned = false;
  bool m_excluded = false;
  bool m_syncCountSuspended = false;
  bool m_errorMark = false;
};

// A module whose contents come from a built-in "MODULE" resource; its connectors sit one row
// lower and its outputs at the symbol's box width.
class CInstCustomPrimitive : public CInstCustom {
 public:
  CInstCustomPrimitive(int typeId, CSynth* engine, CInstCustom* parent, int x, int y, int resourceId);
  void RebuildModuleConnectors() override;
};

// A module of the tree (or the tree itself) other than the excluded one carries the id.
bool HasModuleWithSyncId(int16_t id, CInst* tree, const CInst* excluded);
void CountModulesWithSyncId(int16_t id, CInst* tree, const CInst* excluded, int32_t& counter);
