// camhub: the camera hub service, or with no keep-alive port an interactive command prompt.
#include "camhub_server/camhub_program.h"

int main(int argc, char** argv) { return camhub::CamhubMain(argc, argv); }
