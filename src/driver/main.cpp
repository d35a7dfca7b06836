#include "driver/run_state.h"
#include "machine/platform.h"

int main(int argc, char** argv) {
    platform_attach();
    end_process(run_driver(argc, argv));
}
