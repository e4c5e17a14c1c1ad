/*
 * Supplies the built-in gradient and plain-colour backdrops as JSON objects. Both lists go through
 * a small builder, so entries of one kind share the same keys, and colours and stops stay
 * comma-separated texts that are not parsed here. Each call builds a new list in the order
 * written, so a caller may change what it gets.
 */
#include "editor/BackdropPresets.h"

namespace {

// Sets no "mode", unlike solid(), and adds "meshType" only when gradMesh is true, so a reader must
// expect both keys to be missing.
QJsonObject gradient(const char* name, const char* colors, const char* stops, double noise = 0.04,
                     bool gradMesh = false) {
    QJsonObject o{{"name", name}, {"colors", colors}, {"stops", stops}, {"noise", noise}};
    if (gradMesh) o.insert("meshType", "grad");
    return o;
}

// The single colour goes under "colors", the key gradients use for their list, and there is no
// "stops". Noise has no default here and is given for each entry.
QJsonObject solid(const char* name, const char* color, double noise) {
    return QJsonObject{{"name", name}, {"mode", "flat"}, {"colors", color}, {"noise", noise}};
}

} // namespace

namespace BackdropPresets {

// Some colour texts lack the number sign; the colour reader accepts them as they are.
QList<QJsonObject> gradTemplates() {
    // Stops rise from left to right and come in two forms. Either there is one for each colour,
    // from 0.00 to 1.00, as in "n4" with five of both, or the two ends are left out, as in "peach"
    // with three colours and the one stop 0.57. A new entry has to fit one of them. The mesh
    // entries spell out the noise of 0.04 because the flag follows it in the parameter list.
    return {
        gradient("electric-blue", "9AE6FF,56C3FF,2B91E2,144CA0,0D2162,091022", "0.12,0.37,0.64,0.87"),
        gradient("deep-ocean", "#001738,#0E3A69,#004C7E,#005985,#116D96,#3F9ABA,#7CC0D6,#A3D1E7",
                 "0.24,0.40,0.47,0.58,0.77,0.93"),
        gradient("blue-orange", "#0078A6,#004A70,#042952,#2C1E48,#4C1A48,#BA313E,#FF8D00",
                 "0.17,0.33,0.41,0.50,0.77", 0.04, true),
        gradient("yellow-purple-bright", "#FFE995,#FF8C7C,#FF6B77,#E92D94,#C2008D,#98008A,#840488,#000177",
                 "0.20,0.27,0.41,0.56,0.67,0.71"),
        gradient("yellow-purple-pale",
                 "#6568B5,#AB84C2,#D998B6,#F2ACA2,#F7B39C,#F7B494,#F7AD90,#F29C85,#E08379,#AD506D,#24134B",
                 "0.15,0.25,0.35,0.41,0.45,0.49,0.55,0.62,0.76", 0.04, true),
        gradient("pale-morning",
                 "#A5BCD8,#C0CCD9,#D9DBD8,#E6E1D3,#EFE4CA,#F0E1C5,#E9D7BB,#D9C9B0,#C2B49F,#A0A19A,#7B8894,"
                 "#576C80,#364759,#0A1621",
                 "0.11,0.24,0.31,0.38,0.44,0.50,0.56,0.63,0.69,0.75,0.81,0.88", 0.04, true),
        gradient("electric-purple",
                 "#000000,#23054E,#320870,#4B1F8C,#6425A1,#8036B3,#9D46C2,#BA57CF,#DA7FE6,#F8A8F8,#FCC8FC,"
                 "#FFE8FF",
                 "0.14,0.21,0.31,0.36,0.43,0.50,0.56,0.68,0.82,0.92"),
        gradient("quiet-blue", "#26608C,#3981AF,#5B9DC5,#7CB8DA,#B6E0FC", "0.26,0.48,0.72"),
        gradient("fun-blue", "#015D8E,#1A87B2,#379DC3,#53B4D4,#81DCFA", "0.29,0.47,0.65"),
        gradient("peach", "#F996B2,#FFBEB8,#FFE3D1", "0.57"),
        gradient("orange", "FEB142,#F06A20,#B61B14", "0.46"),
        gradient("green-sky", "#304B54,#486D78,#618794,#9DBCC6,#D3E7F1", "0.24,0.39,0.66"),
        gradient("gunpowder", "#1F2A43,#758695", "0.00,1.00"),
        gradient("n4", "#7F3273,#B0457B,#D35A7D,#F49595,#F9BDA9", "0.00,0.27,0.48,0.80,1.00"),
        gradient("oldbook", "#C3E3E4,#E5F1EC,#EEF0E5,#F7EFDE", "0.00,0.50,0.70,1.00"),
        gradient("lead-clouds", "#F8FCFE,#E0E7EE", "0.00,1.00", 0.12),
        gradient("custom-saved-gradient", "#E2FEFE,#EEF3FA", "0.00,1.00"),
    };
}

QList<QJsonObject> solidTemplates() {
    // The last entry has the same colour and noise as "s-azure-green", so only the name tells the
    // two apart; a lookup by colour would find the earlier one first.
    return {
        solid("s-steel", "#EFF0F1", 0.32),         solid("s-antracite", "#909498", 0.06),
        solid("s-charcoal", "#545658", 0.12),      solid("s-navy", "#064F77", 0.06),
        solid("s-aegean-blue", "#49596E", 0.06),   solid("s-teal", "#5E8B9B", 0.06),
        solid("s-kombu-green", "#6F898B", 0.06),   solid("s-aqua", "#ADDFE7", 0.06),
        solid("s-yellow", "#FEDD7C", 0.06),        solid("s-beige", "#E9E7E0", 0.06),
        solid("s-celadon-green", "#D8DEC4", 0.06), solid("s-azure-green", "#DCE7E7", 0.06),
        solid("custom-saved-color", "#DCE7E7", 0.06),
    };
}

} // namespace BackdropPresets
