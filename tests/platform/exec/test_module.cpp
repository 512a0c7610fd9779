// A shared object that the module tests load; built twice with different answers.
extern "C" __attribute__((visibility("default"))) int qx_test_module_answer(int x) {
  return x * 6 + QX_TEST_MODULE_VALUE;
}
