// romkit: builds, inspects and takes apart BIOS images.
#include <cstdio>
#include <string>

#include "romkit/commands_codec.h"
#include "romkit/commands_image.h"

int main(int argc, char** argv)
{
    if (argc >= 2) {
        const std::string command = argv[1];
        if (command == "build") return romkit_cmd_build(argc - 1, argv + 1);
        if (command == "info") return romkit_cmd_info(argc - 1, argv + 1);
        if (command == "pack") return romkit_cmd_pack(argc - 1, argv + 1);
        if (command == "unpack") return romkit_cmd_unpack(argc - 1, argv + 1);
        if (command == "extract") return romkit_cmd_extract(argc - 1, argv + 1);
    }
    std::fputs("usage: romkit build DESC.ini -o ROM\n"
               "       romkit info ROM\n"
               "       romkit pack IN -o OUT [--name N] [--stamp HEX] [--method lh5|lh0]\n"
               "       romkit unpack IN -o OUT\n"
               "       romkit extract ROM OFFSET -o OUT\n",
               stderr);
    return 2;
}
