// The program's entry: runs the root on the start-up runner's large-stack
// thread; an error that escapes it ends the run with status 1.
#include <string>
#include <vector>

#include "driver/vestra.hpp"
#include "platform/startup.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    return vestra::run_program("vestra", [&arguments] { vestra::VESTRA::make(arguments); });
}
