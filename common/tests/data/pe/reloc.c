/* A pointer with an absolute address needs a base relocation, so the linker writes .reloc
   after .rsrc. */
static int value = 7;
int *pointer = &value;
int start(void) { return *pointer; }
