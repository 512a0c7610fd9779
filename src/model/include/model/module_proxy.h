#pragma once
// The proxies of a module: when a module has no front panel (or no properties panel) of its
// own but an enclosing panel should still see its inside, a proxy stands in. The panel proxy
// is a front panel between a wireless receiver and a wireless sender, the properties proxy a
// properties panel feeding a sender labelled "Properties", all linked on the View type. The
// parts are made with the module as parent but never enter its child or link lists: the proxy
// owns them. Switched off, the parts leave the schematic and the links are detached.
#include <cstdint>
#include <vector>

#include "model/values.h"

class IModuleGui;
class CInstWirelessIn;
class CInstWirelessOut;

// What both proxies are: a module GUI whose output feeds a wireless sender, the parts and links
// around it in the order they switch off, and the on and pending states.
class CModuleProxy {
 public:
  // Deletes the parts and the links.
  virtual ~CModuleProxy();
  CModuleProxy(const CModuleProxy&) = delete;
  CModuleProxy& operator=(const CModuleProxy&) = delete;

  // Nothing when the state does not change; pending is cleared either way.
  void SetOn(bool on);
  // Off because the module got a GUI of that kind of its own: it comes back when that GUI goes.
  void SwitchOffPending();
  bool IsOn() const { return m_on; }
  bool IsPending() const { return m_pending; }
  IModuleGui* GetGui() const { return m_gui; }
  CInstWirelessOut* GetSender() const { return m_sender; }
  CLink* GetLinkFromGui() const { return m_linkFromGui; }

 protected:
  // Builds the module GUI of the type id with the module's engine at (0, 0), the first part; on
  // is stored as passed.
  CModuleProxy(CInstCustom* module, bool on, int guiTypeId);
  // The next part: switched off, back on and deleted in the order the parts were added.
  void AddPart(CInst* part);
  // A sender of the module, the next part.
  CInstWirelessOut* AddSender();
  // A link between two parts, detached and rejoined in the order the links were added.
  CLink* AddLink(CConnectorOut* out, CConnectorIn* in);
  // The link from the GUI's output 0 to the sender's input 0; both set to the View type.
  void LinkGuiToSender();
  CInstCustom* GetModule() const { return m_module; }

 private:
  void Off();

  CInstCustom* m_module;
  bool m_on;
  bool m_pending = false;
  IModuleGui* m_gui = nullptr;
  CInstWirelessOut* m_sender = nullptr;
  CLink* m_linkFromGui = nullptr;
  std::vector<CInst*> m_parts;
  std::vector<CLink*> m_links;
};

class CModulePanelProxy final : public CModuleProxy {
 public:
  // A front panel with its receiver and its sender.
  CModulePanelProxy(CInstCustom* module, bool on);

  CInstWirelessIn* GetReceiver() const { return m_receiver; }
  CLink* GetLinkToGui() const { return m_linkToGui; }

  // The proxy record: the panel's payload, the receiver's wireless number (int16, versions
  // above 60), the sender's payload (versions above 100).
  void Load(CArchive& ar, int32_t version);
  void Save(CArchive& ar);

 private:
  CInstWirelessIn* m_receiver = nullptr;
  CLink* m_linkToGui = nullptr;
};

class CModulePropertiesProxy final : public CModuleProxy {
 public:
  // A properties panel with its sender labelled "Properties".
  CModulePropertiesProxy(CInstCustom* module, bool on);

  // The proxy record: the panel's payload, then the sender's payload (versions above 100).
  void Load(CArchive& ar, int32_t version);
  void Save(CArchive& ar);
};
