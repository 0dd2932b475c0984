#pragma once
// A generated project of about `lines` lines: a main file that runs 10 libraries, with
// procedures, variables, distinct strings, nested control structures and comments. The
// compile-time benchmark and the image test compile the same shape of project.
#include <fstream>
#include <string>

namespace compiler_test {

inline void GenerateProject(const std::string& folder, int lines) {
  const int libraries = 10;
  const int perFile = lines / (libraries + 1);
  std::ofstream main(folder + "/vemprj.ps");
  main << "%!PS\n%?projecthead\n%?proj_name Bench\n%?bbox 0 0 800 480\n";
  for (int l = 0; l < libraries; ++l) {
    main << "(lib" << l << ".ps) run\n";
    std::ofstream lib(folder + "/lib" + std::to_string(l) + ".ps");
    for (int i = 0; i < perFile; i += 6) {
      const std::string id = std::to_string(l) + "_" + std::to_string(i);
      lib << "/v" << id << " " << i << " def % value " << i << "\n"
          << "/p" << id << " { v" << id << " 1 add dup 10 gt\n"
          << "  { (text " << id << ") show_utf8 } { pop } ifelse\n"
          << "  3 { 1 2 moveto 3 4 lineto stroke exit } repeat\n"
          << "} def\n"
          << "p" << id << "\n";
    }
  }
  for (int i = 0; i < perFile; i += 2) main << "/m" << i << " (" << i << ") def\n{ m" << i << " pop exit } loop\n";
}

}  // namespace compiler_test
