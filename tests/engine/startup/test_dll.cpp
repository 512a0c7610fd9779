// A tiny shared object that the tests carry as an embedded DLL.
extern "C" __attribute__((visibility("default"))) int QxStartupTestAdd(int a, int b) { return a + b + 1000; }
