// The program's entry: runs the root on the start-up runner's large-stack
// thread; an error that escapes it ends the run with status 1.
#include <string>
#include <vector>

#include "driver/vestra.hpp"
#include "platform/startup.hpp"

int main(int argc, char** argv) {
    // The words are copied within the run, so that memory running out even
    // here is reported as any other shortage is.
    return vestra::run_program("vestra", [argc, argv] {
        vestra::VESTRA::make(std::vector<std::string>(argv, argv + argc));
    });
}
