#include "model/module_proxy.h"

#include <stdexcept>

#include "model/connector.h"
#include "model/link.h"
#include "model/module.h"
#include "model/module_gui.h"
#include "model/wireless.h"
#include "platform/archive.h"

namespace {

constexpr int kFrontPanel = 1191;
constexpr int kPropertiesPanel = 1192;
constexpr int kView = 7;

IModuleGui* CreateProxyGui(CInstCustom* module, int typeId) {
  IModuleGui* gui = CreateModuleGui(typeId, module->GetSynth(), module, 0, 0, false);
  if (!gui) throw std::runtime_error("Module proxy: no module GUI class");
  gui->SetProxyGui(true);
  return gui;
}


CLink* Attach(CInstCustom* module, CConnectorOut* out, CConnectorIn* in) {
  auto* link = new CLink(module);
  link->SetSource(out);
  link->SetDestination(in);
  return link;
}

void Remove(CInst* c) {
  if (c) c->RemoveFromSchematic();
}

void Insert(CInst* c) {
  if (c) c->InsertIntoSchematic();
}

void Rejoin(CLink* link) {
  if (!link) return;
  link->Reconnect();
  if (link->GetParent()) link->GetParent()->GetContents().RemoveLink(link);
}

}  // namespace

// ---- panel proxy ----

CModulePanelProxy::CModulePanelProxy(CInstCustom* module, bool on) : m_on(on) {
  try {
    m_gui = CreateProxyGui(module, kFrontPanel);
    m_receiver = new CInstWirelessIn(kWirelessReceiverId, module->GetSynth(), module, 0, 0);
    m_sender = new CInstWirelessOut(kWirelessSenderId, module->GetSynth(), module, 0, 0);
  } catch (...) {
    if (m_gui) delete m_gui->GetGuiComponent();
    delete m_receiver;
    throw;
  }
  CInst* gui = m_gui->GetGuiComponent();
  m_linkToGui = Attach(module, m_receiver->GetOutputConnector(0), gui->GetInputConnector(0));
  m_linkFromGui = Attach(module, gui->GetOutputConnector(0), m_sender->GetInputConnector(0));
  m_sender->SetInputType(0, kView);
  m_receiver->SetOutputType(0, kView);
}

CModulePanelProxy::~CModulePanelProxy() {
  if (m_linkToGui) m_linkToGui->Disconnect(false);
  if (m_linkFromGui) m_linkFromGui->Disconnect(false);
  delete m_gui->GetGuiComponent();
  delete m_receiver;
  delete m_sender;
  delete m_linkToGui;
  delete m_linkFromGui;
}

void CModulePanelProxy::Off() {
  Remove(m_gui->GetGuiComponent());
  Remove(m_receiver);
  Remove(m_sender);
  if (m_linkToGui) m_linkToGui->Disconnect(true);
  if (m_linkFromGui) m_linkFromGui->Disconnect(true);
  m_on = false;
}

void CModulePanelProxy::SetOn(bool on) {
  if (on == m_on) return;
  if (on) {
    Insert(m_gui->GetGuiComponent());
    Insert(m_receiver);
    Insert(m_sender);
    Rejoin(m_linkToGui);
    Rejoin(m_linkFromGui);
    m_on = true;
  } else {
    Off();
  }
  m_pending = false;
}

void CModulePanelProxy::SwitchOffPending() {
  if (!m_on) return;
  Off();
  m_pending = true;
}

void CModulePanelProxy::Load(CArchive& ar, int32_t version) {
  m_gui->GetGuiComponent()->LoadData(ar, version);
  if (version > 60) {
    int16_t number;
    ar >> number;
    m_receiver->SetReceiverNumber(number);
  }
  if (version > 100) m_sender->LoadData(ar, version);
}

void CModulePanelProxy::Save(CArchive& ar) {
  m_gui->GetGuiComponent()->SaveData(ar);
  ar << m_receiver->GetReceiverNumber();
  m_sender->SaveData(ar);
}

// ---- properties proxy ----

CModulePropertiesProxy::CModulePropertiesProxy(CInstCustom* module, bool on) : m_on(on) {
  try {
    m_gui = CreateProxyGui(module, kPropertiesPanel);
    m_sender = new CInstWirelessOut(kWirelessSenderId, module->GetSynth(), module, 0, 0);
  } catch (...) {
    if (m_gui) delete m_gui->GetGuiComponent();
    throw;
  }
  m_linkFromGui = Attach(module, m_gui->GetGuiComponent()->GetOutputConnector(0), m_sender->GetInputConnector(0));
  m_sender->SetInputType(0, kView);
  m_sender->SetLabel("Properties");
}

CModulePropertiesProxy::~CModulePropertiesProxy() {
  if (m_linkFromGui) m_linkFromGui->Disconnect(false);
  delete m_gui->GetGuiComponent();
  delete m_sender;
  delete m_linkFromGui;
}

void CModulePropertiesProxy::Off() {
  Remove(m_gui->GetGuiComponent());
  Remove(m_sender);
  if (m_linkFromGui) m_linkFromGui->Disconnect(true);
  m_on = false;
}

void CModulePropertiesProxy::SetOn(bool on) {
  if (on == m_on) return;
  if (on) {
    Insert(m_gui->GetGuiComponent());
    Insert(m_sender);
    Rejoin(m_linkFromGui);
    m_on = true;
  } else {
    Off();
  }
  m_pending = false;
}

void CModulePropertiesProxy::SwitchOffPending() {
  if (!m_on) return;
  Off();
  m_pending = true;
}

void CModulePropertiesProxy::Load(CArchive& ar, int32_t version) {
  m_gui->GetGuiComponent()->LoadData(ar, version);
  if (version > 100) m_sender->LoadData(ar, version);
}

void CModulePropertiesProxy::Save(CArchive& ar) {
  m_gui->GetGuiComponent()->SaveData(ar);
  m_sender->SaveData(ar);
}
