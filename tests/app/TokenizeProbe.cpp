// A test-only process: prints how many tokens its own command line has, then each in brackets.
#include <iostream>

#include "app/Tokenizers.h"

int main() {
    CStringArray arrTokens;
    TokenizeCommandLine(arrTokens);
    std::cout << arrTokens.GetSize() << '\n';
    for (INT_PTR i = 0; i < arrTokens.GetSize(); ++i) {
        std::cout << '[' << static_cast<LPCSTR>(arrTokens[i]) << "]\n";
    }
    return 0;
}
