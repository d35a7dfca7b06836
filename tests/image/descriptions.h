#pragma once
// Image descriptions the tests build with romkit: one board's older and
// newer BIOS, with the keys of each case added.
#include <string>

namespace image_test {

// A 256 KB VB-440LX image with separate areas; versions differ in main
// module, boot block, DMI strings and ESCD data.
inline std::string split256(const std::string& version, const std::string& extra = "") {
    const bool old = version == "1.00";
    return "size = 256K\nmodel = VB-440LX\nversion = " + version + "\nareas = split\n" +
        "dmi.0101 = Vorn Systems\ndmi.0102 = " + (old ? "VB-440LX" : "VB-440LX rev B") + "\ndmi.0104 = VB440-" +
        (old ? "000001" : "999999") + "\nescd_size = " + (old ? "1E0h" : "300h") + "\n" + extra;
}

// A 256 KB VB-470ZX image with one combined DMI/ESCD area at FFFFA000h-FFFFBFFFh.
inline std::string combined256(const std::string& version, const std::string& extra = "") {
    const bool old = version == "1.20";
    return "size = 256K\nmodel = VB-470ZX\nversion = " + version + "\nareas = combined\n" +
        "dmi.0101 = Vorn Systems\ndmi.0102 = VB-470ZX\ndmi.0104 = VB470-" + (old ? "000815" : "424242") +
        "\nescd_size = " + (old ? "1E0h" : "400h") + "\n" + extra;
}

// A 512 KB VB-810FW image with separate areas.
inline std::string split512(const std::string& version, const std::string& extra = "") {
    const bool old = version == "1.02";
    return "size = 512K\nmodel = VB-810FW\nversion = " + version + "\nareas = split\n" +
        "modules = extend.bin:8K, logo.bin:12K\ndmi.0101 = Vorn Systems\ndmi.0104 = VB810-" +
        (old ? "000300" : "000777") + "\nescd_size = " + (old ? "1E0h" : "280h") + "\n" + extra;
}

}  // namespace image_test
