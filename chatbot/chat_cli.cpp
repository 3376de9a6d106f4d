// quillon-chat: talks to one bot on the terminal, for script authors.
//
//   quillon-chat BOT [--scripts DIR] [--users DIR]
//
// Checks every script first (problems go to stderr, the exit code is 1 when
// there are any and no bot is named), then reads lines from standard input
// and prints each reply. Lines are lowered and ё becomes е by the engine
// itself, so they can be typed as a player would.
#include "chatbot.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    const char* bot = nullptr;
    const char* scripts = nullptr;
    const char* users = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scripts") == 0 && i + 1 < argc) scripts = argv[++i];
        else if (std::strcmp(argv[i], "--users") == 0 && i + 1 < argc) users = argv[++i];
        else if (argv[i][0] != '-' && !bot) bot = argv[i];
        else {
            std::fprintf(stderr, "usage: quillon-chat [BOT] [--scripts DIR] [--users DIR]\n");
            return 2;
        }
    }
    int problems = chatbot_init(1, argv, scripts, users, nullptr, nullptr);
    if (!bot) return problems == 0 ? 0 : 1;
    std::string line;
    char reply[kChatbotBufferSize];
    while (std::getline(std::cin, line)) {
        chatbot_turn("user", bot, line.c_str(), nullptr, reply, sizeof reply);
        std::printf("%s\n", reply);
        std::fflush(stdout);
    }
    return 0;
}
