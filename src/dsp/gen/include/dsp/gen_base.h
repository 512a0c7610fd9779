#pragma once
// The base of the library's stream primitives: each class is one fixed template, assembled once
// per process under its class name and cloned into every component, with the name and
// description resources of its class.
#include <string>

#include "dsp/stream_base.h"

// The template text of a class of this library (its cache key is the class name); empty for
// other names.
std::string GenTemplate(const std::string& className);

class CInstStreamGenBase : public CInstStreamBase {
 public:
  std::string GetDisplayName() override;
  std::string GetDescription() override;

 protected:
  // The component bears the current id of typeId (a retired id becomes its current one).
  CInstStreamGenBase(const char* className, int typeId, CSynth* engine, CInstCustom* parent, int x, int y);

 private:
  unsigned m_nameResource = 0;
  unsigned m_descriptionResource = 0;
};
