#pragma once
// The engine's listener interfaces. A component implements one as an extra base; the interface
// holds the engine whose list it joins. Register appends unless present, Unregister removes the
// first occurrence; with a null engine both do nothing. The lists keep registration order. Each
// interface leaves its list when it is destroyed; a component whose callbacks run on another
// thread unregisters first thing in its own destructor, before its members go.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/walk_list.h"

class CSynth;
class CSoundProcess;
struct MidiMessage;

template <class T>
class CListenerList {
 public:
  void Add(T* listener) {
    for (T* l : m_items)
      if (l == listener) return;
    m_items.push_back(listener);
  }
  void Remove(T* listener) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
      if (*it == listener) {
        m_items.erase(it);
        return;
      }
  }
  bool Contains(const T* listener) const {
    for (T* l : m_items)
      if (l == listener) return true;
    return false;
  }
  const std::vector<T*>& Items() const { return m_items; }
  size_t Size() const { return m_items.size(); }

 private:
  std::vector<T*> m_items;
};

#define QX_LISTENER_FACE(NAME)                            \
 public:                                                  \
  explicit NAME(CSynth* owner) : m_listenerOwner(owner) {} \
  virtual ~NAME() { Unregister(); }                       \
  NAME(const NAME&) = delete;                             \
  NAME& operator=(const NAME&) = delete;                  \
  void Register();                                        \
  void Unregister();                                      \
  CSynth* GetListenerOwner() const { return m_listenerOwner; } \
  void SetListenerOwner(CSynth* owner) { m_listenerOwner = owner; } \
                                                          \
 private:                                                 \
  CSynth* m_listenerOwner;                                \
                                                          \
 public:

class IAfterLoadListener {
  QX_LISTENER_FACE(IAfterLoadListener)
  virtual void AfterLoad() {}
};

class IAudioDeviceListener {
  QX_LISTENER_FACE(IAudioDeviceListener)
  virtual void DevicesChanged() {}
  virtual void DeviceStateChanged() {}
};

class ISampleRateListener {
  QX_LISTENER_FACE(ISampleRateListener)
  virtual void SampleRateChanged() {}
};

class IMidiInputListener {
  QX_LISTENER_FACE(IMidiInputListener)
  virtual void ReceiveMidi(const MidiMessage&) {}
  virtual void MidiInputsChanged() {}
  virtual void Unused() {}  // no caller
  virtual void ResetKeyboard(int32_t /*deviceIndex*/) {}
};

class IMidiOutputListener {
  QX_LISTENER_FACE(IMidiOutputListener)
  virtual void MidiOutputsChanged() {}
  virtual void Unused() {}  // no caller
  virtual void DeviceReset(int32_t /*deviceIndex*/) {}
};

class IPreCompileListener {
  QX_LISTENER_FACE(IPreCompileListener)
  virtual void BeforeCompile() {}
};

// A stream component that consumes a stream and has no stream output: the main output section
// lays it out, compiles it and initialises its data after its own inputs. Register and Unregister:
// any thread but the audio threads, under g_engineMutex, so that the three passes of one compile
// see the same end points; Unregister returns once no audio thread can call the end point any
// more. The block calls run on the audio thread without g_engineMutex and must not wait for it
// (an unregistering thread holds it).
class IStreamEndPoint {
  QX_LISTENER_FACE(IStreamEndPoint)
  // The compiling thread, under g_engineMutex, while the main output section is built: the code
  // of stage buffer stageIndex appended to codeBuffer at position (which grows by its size), the
  // cells laid out from cursor on, the data of the section's process initialised. Each once per
  // pass id.
  virtual void Compile(int32_t /*pass*/, int32_t /*stageIndex*/, uint8_t* /*codeBuffer*/, int32_t& /*position*/) {}
  virtual void AllocateOffsets(int32_t /*pass*/, int32_t& /*cursor*/) {}
  virtual void InitData(int32_t /*pass*/, CSoundProcess*) {}
  // Audio thread (host, ASIO or DirectSound), after each block.
  virtual void OnBlockProcessed(int32_t /*sampleCount*/) {}
  // ASIO thread, under g_engineMutex, around the device's block.
  virtual void BeforeDeviceBlock(int32_t /*sampleCount*/) {}
  virtual void AfterDeviceBlock(int32_t /*sampleCount*/) {}
};

class IPolyStreamStartPoint {
  QX_LISTENER_FACE(IPolyStreamStartPoint)
  virtual void Rebuild(int32_t /*passId*/) {}
  virtual void CompileVoices(int32_t /*passId*/) {}
  virtual void ResetVoices() {}
  virtual void SetFloatOffset(int32_t /*dataOffset*/, float /*value*/) {}
  virtual bool OwnsProcess(CSoundProcess*) { return false; }
};

// Register and Unregister: any thread but the audio threads; Unregister returns once no audio
// thread can call the input any more.
class IBufferedInput {
  QX_LISTENER_FACE(IBufferedInput)
  // Audio thread (host, ASIO or DirectSound), before each block, without g_engineMutex; must not
  // wait for it.
  virtual void BeforeBlock(int32_t /*sampleCount*/) {}
};

class IMainSoundProcessListener {
  QX_LISTENER_FACE(IMainSoundProcessListener)
  virtual void MainSoundProcessChanged(CSoundProcess*) {}
};

class IAboutToCloseListener {
  QX_LISTENER_FACE(IAboutToCloseListener)
  virtual void AboutToClose() {}
  // Whether the listener objects to closing.
  virtual bool VetoClose() { return false; }
};

#undef QX_LISTENER_FACE

// The lists of one engine. Unless noted, a list changes and is walked on the UI thread.
struct CEngineListeners {
  CListenerList<IAfterLoadListener> afterLoad;
  CListenerList<IAudioDeviceListener> audioDevice;
  CListenerList<ISampleRateListener> sampleRate;
  CListenerList<IMidiInputListener> midiInput;
  CListenerList<IMidiOutputListener> midiOutput;
  CListenerList<IPreCompileListener> preCompile;
  // Walked on the audio threads without a lock.
  CAudioWalkList<IStreamEndPoint> streamEndPoints;
  // Changed and walked under g_engineMutex.
  CListenerList<IPolyStreamStartPoint> polyStartPoints;
  // Walked on the audio threads without a lock.
  CAudioWalkList<IBufferedInput> bufferedInputs;
  CListenerList<IMainSoundProcessListener> mainSoundProcess;
  CListenerList<IAboutToCloseListener> aboutToClose;
};

// The engine's lists (none for a null engine).
CEngineListeners* GetEngineListeners(CSynth* engine);
// Tells every after-load listener, in list order (after an exported schematic has loaded).
void NotifyAfterLoad(CSynth* engine);
// Tells every about-to-close listener; a listener may leave the list while it is told.
void NotifyAboutToClose(CSynth* engine);
