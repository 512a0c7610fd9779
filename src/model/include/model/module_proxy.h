#pragma once
// The proxies of a module: when a module has no front panel (or no properties panel) of its
// own but an enclosing panel should still see its inside, a proxy stands in. The panel proxy
// is a front panel between a wireless receiver and a wireless sender, the properties proxy a
// properties panel feeding a sender labelled "Properties", all linked on the View type. The
// parts are made with the module as parent but never enter its child or link lists: the proxy
// owns them. Switched off, the parts leave the schematic and the links are detached.
#include <cstdint>

#include "model/values.h"

class IModuleGui;
class CInstWirelessIn;
class CInstWirelessOut;

class CModulePanelProxy {
 public:
  // Builds the parts with the module's engine at (0, 0); on is stored as passed.
  CModulePanelProxy(CInstCustom* module, bool on);
  ~CModulePanelProxy();
  CModulePanelProxy(const CModulePanelProxy&) = delete;
  CModulePanelProxy& operator=(const CModulePanelProxy&) = delete;

  // Nothing when the state does not change; pending is cleared either way.
  void SetOn(bool on);
  // Off because the module got a front panel of its own: it comes back when that panel goes.
  void SwitchOffPending();
  bool IsOn() const { return m_on; }
  bool IsPending() const { return m_pending; }
  IModuleGui* GetGui() const { return m_gui; }
  CInstWirelessIn* GetReceiver() const { return m_receiver; }
  CInstWirelessOut* GetSender() const { return m_sender; }
  CLink* GetLinkToGui() const { return m_linkToGui; }
  CLink* GetLinkFromGui() const { return m_linkFromGui; }

  // The proxy record: the panel's payload, the receiver's wireless number (int16, versions
  // above 60), the sender's payload (versions above 100).
  void Load(CArchive& ar, int32_t version);
  void Save(CArchive& ar);

 private:
  void Off();

  bool m_on;
  bool m_pending = false;
  IModuleGui* m_gui = nullptr;
  CInstWirelessIn* m_receiver = nullptr;
  CInstWirelessOut* m_sender = nullptr;
  CLink* m_linkToGui = nullptr;
  CLink* m_linkFromGui = nullptr;
};

class CModulePropertiesProxy {
 public:
  CModulePropertiesProxy(CInstCustom* module, bool on);
  ~CModulePropertiesProxy();
  CModulePropertiesProxy(const CModulePropertiesProxy&) = delete;
  CModulePropertiesProxy& operator=(const CModulePropertiesProxy&) = delete;

  void SetOn(bool on);
  void SwitchOffPending();
  bool IsOn() const { return m_on; }
  bool IsPending() const { return m_pending; }
  IModuleGui* GetGui() const { return m_gui; }
  CInstWirelessOut* GetSender() const { return m_sender; }
  CLink* GetLinkFromGui() const { return m_linkFromGui; }

  // The proxy record: the panel's payload, then the sender's payload (versions above 100).
  void Load(CArchive& ar, int32_t version);
  void Save(CArchive& ar);

 private:
  void Off();

  bool m_on;
  bool m_pending = false;
  IModuleGui* m_gui = nullptr;
  CInstWirelessOut* m_sender = nullptr;
  CLink* m_linkFromGui = nullptr;
};
