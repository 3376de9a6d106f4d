// Converts one help text from its UTF-8 source to the cp1251 file the shell
// loads.
//
//   quillon-help-cp1251 SOURCE.txt OUTPUT.txt
//
// Exits with 1, writing nothing, when the source cannot be read or converted.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "help_text.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: quillon-help-cp1251 SOURCE.txt OUTPUT.txt\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": cannot open\n";
        return 1;
    }
    std::ostringstream source;
    source << in.rdbuf();
    const HelpTextConversion converted = convert_help_text(source.str());
    if (!converted.ok) {
        std::cerr << argv[1] << ": " << converted.error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << converted.cp1251;
    if (!out.flush()) {
        out.close();
        std::remove(argv[2]);  // a cut-off help text must not be shipped
        std::cerr << argv[2] << ": cannot write\n";
        return 1;
    }
    return 0;
}
