// The module proxies: their parts, their on and off states and their records.
#include "model/module_proxy.h"

#include <stdexcept>

#include "model/connector.h"
#include "model/link.h"
#include "model/module.h"
#include "model/module_gui.h"
#include "model/wireless.h"
#include "platform/archive.h"

namespace {

// Type ids passed to CreateModuleGui for the two proxy GUIs, and the connector type set on both
// ends of the view links.
constexpr int kFrontPanel = 1191;
constexpr int kPropertiesPanel = 1192;
constexpr int kView = 7;

IModuleGui* CreateProxyGui(CInstCustom* module, int typeId) {
  IModuleGui* gui = CreateModuleGui(typeId, module->GetSynth(), module, 0, 0, false);
  // A missing creator or a null GUI aborts construction before any part is recorded.
  if (!gui) throw std::runtime_error("Module proxy: no module GUI class");
  gui->SetProxyGui(true);
  return gui;
}

}  // namespace

// ---- both proxies ----

CModuleProxy::CModuleProxy(CInstCustom* module, bool on, int guiTypeId)
    : m_module(module), m_on(on), m_gui(CreateProxyGui(module, guiTypeId)) {
  m_parts.push_back(m_gui->GetGuiComponent());
}

CModuleProxy::~CModuleProxy() {
  // Links are disconnected before the parts they join are deleted. The proxy owns both its parts
  // and its links.
  for (CLink* link : m_links) link->Disconnect(false);
  for (CInst* part : m_parts) delete part;
  for (CLink* link : m_links) delete link;
}

void CModuleProxy::AddPart(CInst* part) { m_parts.push_back(part); }

CInstWirelessOut* CModuleProxy::AddSender() {
  m_sender = new CInstWirelessOut(kWirelessSenderId, m_module->GetSynth(), m_module, 0, 0);
  AddPart(m_sender);
  return m_sender;
}

CLink* CModuleProxy::AddLink(CConnectorOut* out, CConnectorIn* in) {
  auto* link = new CLink(m_module);
  link->SetSource(out);
  link->SetDestination(in);
  m_links.push_back(link);
  return link;
}

void CModuleProxy::LinkGuiToSender() {
  // Needs m_sender, so AddSender must come first, as both constructors do.
  m_linkFromGui = AddLink(m_gui->GetGuiComponent()->GetOutputConnector(0), m_sender->GetInputConnector(0));
  m_sender->SetInputType(0, kView);
}

void CModuleProxy::Off() {
  // Parts and links are only taken out, not freed, so SetOn(true) can put them back.
  for (CInst* part : m_parts) part->RemoveFromSchematic();
  for (CLink* link : m_links) link->Disconnect(true);
  m_on = false;
}

void CModuleProxy::SetOn(bool on) {
  // When the state does not change, the pending mark is left as it is.
  if (on == m_on) return;
  if (on) {
    for (CInst* part : m_parts) part->InsertIntoSchematic();
    // The links come back on both ends; they stay out of the module's link list.
    for (CLink* link : m_links) {
      link->Reconnect();
      if (link->GetParent()) link->GetParent()->GetContents().RemoveLink(link);
    }
    m_on = true;
  } else {
    Off();
  }
  // Any real switch clears the pending mark.
  m_pending = false;
}

void CModuleProxy::SwitchOffPending() {
  // Pending records that a real GUI took the proxy's place. It is set only when the proxy was on.
  if (!m_on) return;
  Off();
  m_pending = true;
}

// ---- panel proxy ----

CModulePanelProxy::CModulePanelProxy(CInstCustom* module, bool on) : CModuleProxy(module, on, kFrontPanel) {
  m_receiver = new CInstWirelessIn(kWirelessReceiverId, module->GetSynth(), module, 0, 0);
  AddPart(m_receiver);
  AddSender();
  // The resulting chain runs from the receiver's output 0 into the GUI, and from the GUI on to the
  // sender.
  m_linkToGui = AddLink(m_receiver->GetOutputConnector(0), GetGui()->GetGuiComponent()->GetInputConnector(0));
  LinkGuiToSender();
  m_receiver->SetOutputType(0, kView);
}

void CModulePanelProxy::Load(CArchive& ar, int32_t version) {
  GetGui()->GetGuiComponent()->LoadData(ar, version);
  // Versions gate the fields: the receiver number exists after 60 and sender data after 100. For
  // example, version 80 reads the GUI data and the number but not the sender. Save always writes
  // all three.
  if (version > 60) {
    int16_t number;
    ar >> number;
    m_receiver->SetReceiverNumber(number);
  }
  if (version > 100) GetSender()->LoadData(ar, version);
}

void CModulePanelProxy::Save(CArchive& ar) {
  GetGui()->GetGuiComponent()->SaveData(ar);
  ar << m_receiver->GetReceiverNumber();
  GetSender()->SaveData(ar);
}

// ---- properties proxy ----

CModulePropertiesProxy::CModulePropertiesProxy(CInstCustom* module, bool on)
    : CModuleProxy(module, on, kPropertiesPanel) {
  AddSender();
  LinkGuiToSender();
  GetSender()->SetLabel("Properties");
}

void CModulePropertiesProxy::Load(CArchive& ar, int32_t version) {
  GetGui()->GetGuiComponent()->LoadData(ar, version);
  // Save always writes the sender data, so only archives older than 101 lack it.
  if (version > 100) GetSender()->LoadData(ar, version);
}

void CModulePropertiesProxy::Save(CArchive& ar) {
  GetGui()->GetGuiComponent()->SaveData(ar);
  GetSender()->SaveData(ar);
}
