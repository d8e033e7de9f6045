/*
 * Hands the program's arguments to quorvi_main and returns its status.
 */
#include "shell/startup.h"

int main(int argc, char** argv) { return quorvi_main(argc, argv); }
