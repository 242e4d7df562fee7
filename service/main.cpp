/*
 * Hands the command line to runCli, whose result becomes the exit status.
 */
#include "service/Cli.h"

int main(int argc, char** argv) { return service::runCli(argc, argv); }
