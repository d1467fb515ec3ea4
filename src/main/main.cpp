// Entry point of mirva-desk.
#include <string>
#include <vector>

#include "main/app_main.h"
#include "skiff/fatal.h"

int main(int argc, char** argv) {
  skiff::set_thread_name("main");
  mirva::app_main(std::vector<std::string>(argv, argv + argc));
}
