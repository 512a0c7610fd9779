/* A user DLL for the run-time registry's DLL cache tests. */
int qx_user_answer(void) { return 42; }
