// The client's entry point: start-up lives in source/app.
#include "app/run_client.h"

int main(int argc, char** argv) { return qv::run_client(argc, argv); }
