// The class table of the library (template, name and description resources) and the base class.
#include "dsp/gen_base.h"

#include "gen_texts.h"
#include "model/factory.h"
#include "platform/resources.h"

namespace {

// One row per class: the exact name it is looked up by, the resource ids of its display name and
// description, and the function that builds its template text.
struct GenRow {
  const char* className;
  unsigned name;
  unsigned description;
  std::string (*text)();
};

// Rows are found by exact class name, which must equal the string the class passes to
// CInstStreamGenBase; a class with no row gets no template and keeps both resource ids at 0.
const GenRow kRows[] = {
    {"CInstStreamRamp", 21582, 21581, &gentext::Ramp},
    {"CInstStreamOscSine", 25308, 25307, &gentext::Sine},
    {"CInstStreamOscSineDouble", 25318, 25317, &gentext::SineDouble},
    {"CInstStreamOscSaw", 25178, 25177, &gentext::Saw},
    {"CInstStreamOscSawDouble", 25188, 25187, &gentext::SawDouble},
    {"CInstStreamOscTriangle", 24710, 24709, &gentext::Triangle},
    {"CInstStreamOscTriangleDouble", 24720, 24719, &gentext::TriangleDouble},
    {"CInstStreamCounter", 24667, 24666, &gentext::Counter},
    {"CInstStreamCounterDouble", 24671, 24670, &gentext::CounterDouble},
    {"CInstStreamBiquadCoefs", 20886, 20885, &gentext::Coefs},
    {"CInstStreamBiquadCoefsDouble", 20898, 20897, &gentext::CoefsDouble},
    {"CInstStreamBiquad", 20001, 20000, &gentext::Filter},
    {"CInstStreamBiquadDouble", 20010, 20009, &gentext::FilterDouble},
    {"CInstStreamDelaySample", 21242, 21241, &gentext::DelaySample},
    {"CInstStreamDelaySampleDouble", 21246, 21245, &gentext::DelaySampleDouble},
    {"CInstStreamDelay", 21229, 21228, &gentext::Delay},
    {"CInstStreamDelayDouble", 21235, 21234, &gentext::DelayDouble},
};

// Linear scan in table order: the first row with an equal name wins, and nullptr means the name
// has no row.
const GenRow* FindRow(const std::string& className) {
  for (const GenRow& row : kRows)
    if (className == row.className) return &row;
  return nullptr;
}

}  // namespace

// The text is rebuilt through row->text() on each call; an unknown name gives the empty string.
std::string GenTemplate(const std::string& className) {
  const GenRow* row = FindRow(className);
  return row ? row->text() : std::string();
}

CInstStreamGenBase::CInstStreamGenBase(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x,
                                       int y)
    : CInstStreamBase(ComponentBorneTypeId(typeId), engine, parent, x, y) {
  // An unknown name returns here, leaving both resource ids at 0 and setting no template.
  const GenRow* row = FindRow(className);
  if (!row) return;
  m_nameResource = row->name;
  m_descriptionResource = row->description;
  // The template text is built and set only when UseCachedCode returns false for this class name.
  if (!UseCachedCode(className)) SetCodeTemplate(className, row->text());
}

std::string CInstStreamGenBase::GetDisplayName() { return plat::LoadResourceString(m_nameResource); }
std::string CInstStreamGenBase::GetDescription() { return plat::LoadResourceString(m_descriptionResource); }
