/*
 * Hands the command line to parle_main and returns its exit status.
 */
#include "cli/parle_main.h"

int main(int argc, char** argv) { return parle_main(argc, argv); }
