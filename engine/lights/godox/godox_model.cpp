#include "engine/lights/godox/godox_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/base/text/ascii_case.h"
#include "engine/lights/godox/godox_light_id.h"

namespace lumora::godox {

namespace {

struct Row {
  const char* name;
  double min_kelvin;
  double max_kelvin;
  bool colour;
  std::int32_t gm;
  std::int32_t rgb;
  bool rgbw;
  bool fine;
  int id_count;
  std::uint16_t ids[2];
};

// The catalogue in the order the app lists it. Names are not unique: "SL300R" appears twice.
constexpr Row kRows[] = {
    {"AM1600R", 1800, 10000, true, 100, 1, true, true, 1, {154, 0}},
    {"AM800R", 1800, 10000, true, 100, 1, true, true, 1, {215, 0}},
    {"AT20 Battery", 2800, 6500, false, 0, 0, false, false, 1, {157, 0}},
    {"AT200Bi", 2700, 8500, false, 0, 0, false, false, 1, {87, 0}},
    {"AT20C Battery", 1800, 10000, true, 100, 0, false, false, 1, {158, 0}},
    {"B5R", 1800, 10000, true, 100, 1, true, true, 1, {211, 0}},
    {"C10R", 2000, 10000, true, 50, 0, true, false, 1, {71, 0}},
    {"C30R", 1800, 10000, true, 50, 0, false, false, 1, {161, 0}},
    {"C5R", 2500, 8500, true, 0, 0, true, false, 1, {23, 0}},
    {"C7R", 2000, 10000, true, 50, 0, true, false, 1, {70, 0}},
    {"DL150Bi", 2800, 6500, false, 0, 0, false, false, 1, {112, 0}},
    {"DL150D", 5600, 5600, false, 0, 0, false, false, 1, {111, 0}},
    {"DL200Bi", 2800, 6500, false, 0, 0, false, false, 2, {114, 192}},
    {"DL200D", 5600, 5600, false, 0, 0, false, false, 1, {113, 0}},
    {"DL330Bi", 2800, 6500, false, 0, 0, false, false, 1, {191, 0}},
    {"DL625Bi", 2800, 6500, false, 0, 0, false, false, 1, {190, 0}},
    {"ES30", 2800, 6500, false, 0, 0, false, false, 1, {31, 0}},
    {"ES45", 2800, 6500, false, 0, 0, false, false, 1, {9, 0}},
    {"F100R", 1800, 10000, true, 100, 1, true, true, 1, {131, 0}},
    {"F200Bi", 2700, 8500, false, 0, 0, false, false, 1, {83, 0}},
    {"F200R", 1800, 10000, true, 100, 1, true, true, 1, {130, 0}},
    {"F200SR", 1800, 10000, true, 100, 1, true, true, 1, {134, 0}},
    {"F400Bi", 2700, 8500, false, 0, 0, false, false, 1, {84, 0}},
    {"F400R", 1800, 10000, true, 100, 1, true, true, 1, {129, 0}},
    {"F600Bi", 2700, 8500, false, 0, 0, false, true, 1, {85, 0}},
    {"F7-120Bi", 3200, 5600, false, 0, 0, false, false, 1, {97, 0}},
    {"F7-120D", 5600, 5600, false, 0, 0, false, false, 1, {98, 0}},
    {"F7-300R", 1800, 10000, true, 100, 1, true, true, 1, {162, 0}},
    {"F800R", 1800, 10000, true, 100, 1, true, true, 1, {119, 0}},
    {"FH50Bi", 2800, 6500, false, 0, 0, false, false, 1, {72, 0}},
    {"FH50R", 2500, 10000, true, 50, 0, true, false, 1, {73, 0}},
    {"FL-D200", 1800, 10000, true, 100, 2, true, true, 1, {150, 0}},
    {"FL100BI", 2800, 6500, false, 0, 0, false, false, 1, {217, 0}},
    {"FL15Bi", 2800, 6500, false, 0, 0, false, false, 1, {159, 0}},
    {"FL200Bi 22K", 2800, 6500, false, 0, 0, false, true, 1, {214, 0}},
    {"FR150Bi", 2500, 8500, false, 0, 0, false, false, 1, {110, 0}},
    {"FR200Bi", 2500, 8500, false, 0, 0, false, false, 1, {106, 0}},
    {"G1200D", 5600, 5600, false, 0, 0, false, true, 1, {44, 0}},
    {"LA150Bi", 2800, 6500, false, 0, 0, false, false, 1, {34, 0}},
    {"LA150D", 5600, 5600, false, 0, 0, false, false, 1, {33, 0}},
    {"LA150D II", 5600, 5600, false, 0, 0, false, false, 1, {178, 0}},
    {"LA150R", 1800, 10000, true, 100, 2, true, false, 1, {117, 0}},
    {"LA200Bi", 2800, 6500, false, 0, 0, false, false, 1, {36, 0}},
    {"LA200D", 5600, 5600, false, 0, 0, false, false, 1, {35, 0}},
    {"LA200D II", 5600, 5600, false, 0, 0, false, false, 1, {177, 0}},
    {"LA200R", 1800, 10000, true, 100, 2, true, false, 1, {133, 0}},
    {"LA300Bi", 2800, 6500, false, 0, 0, false, false, 1, {121, 0}},
    {"LA300D II", 5600, 5600, false, 0, 0, false, false, 1, {176, 0}},
    {"LA300R", 1800, 10000, true, 100, 2, true, false, 1, {116, 0}},
    {"LA600Bi", 2800, 6500, false, 0, 0, false, false, 1, {149, 0}},
    {"LA600R", 1800, 10000, true, 100, 2, true, false, 1, {148, 0}},
    {"LC1000", 2500, 8500, false, 0, 0, false, false, 1, {99, 0}},
    {"LC1000R", 2500, 8500, true, 50, 0, true, false, 1, {100, 0}},
    {"LC500 Air", 2800, 6500, false, 0, 0, false, false, 1, {155, 0}},
    {"LC500 Air Hard", 2800, 6500, false, 0, 0, false, false, 1, {186, 0}},
    {"LC500 mini", 2500, 8500, false, 0, 0, false, false, 1, {94, 0}},
    {"LC500R Air", 2800, 10000, true, 100, 2, true, false, 1, {156, 0}},
    {"LC500R mini", 2500, 8500, true, 0, 0, true, false, 1, {95, 0}},
    {"LD150R", 2500, 8500, true, 50, 0, true, false, 1, {5, 0}},
    {"LD150RS", 2500, 8500, true, 50, 0, true, false, 1, {6, 0}},
    {"LD75R", 2500, 8500, true, 50, 0, true, false, 1, {4, 0}},
    {"LDX100Bi", 2800, 6500, false, 0, 0, false, false, 1, {66, 0}},
    {"LDX100R", 2500, 10000, true, 50, 0, true, false, 1, {68, 0}},
    {"LDX50Bi", 2800, 6500, false, 0, 0, false, false, 1, {65, 0}},
    {"LDX50R", 2500, 10000, true, 50, 0, true, false, 1, {67, 0}},
    {"LE150Bi", 2800, 6500, false, 0, 0, false, false, 1, {175, 0}},
    {"LE200Bi", 2800, 6500, false, 0, 0, false, false, 1, {174, 0}},
    {"LE200D", 5600, 5600, false, 0, 0, false, false, 1, {210, 0}},
    {"LE200R", 1800, 10000, true, 100, 1, true, false, 1, {198, 0}},
    {"LE300Bi", 2800, 6500, false, 0, 0, false, false, 1, {173, 0}},
    {"LE300R", 1800, 10000, true, 100, 1, true, false, 1, {197, 0}},
    {"LE600Bi", 2800, 6500, false, 0, 0, false, false, 1, {184, 0}},
    {"LE600R", 1800, 10000, true, 100, 1, true, false, 1, {199, 0}},
    {"LED6Bi", 3200, 6500, false, 0, 0, false, false, 1, {39, 0}},
    {"LED6R", 3200, 6500, false, 0, 0, false, false, 1, {38, 0}},
    {"LF20BI", 2800, 6500, false, 0, 0, false, false, 1, {216, 0}},
    {"LF30BI", 2800, 6500, false, 0, 0, false, false, 1, {212, 0}},
    {"LF40R", 2800, 6500, true, 0, 0, false, false, 1, {202, 0}},
    {"LP1200Bi", 2800, 6500, false, 0, 0, false, false, 1, {124, 0}},
    {"LP1200R", 1800, 10000, true, 50, 2, true, false, 1, {127, 0}},
    {"LP400Bi", 2800, 6500, false, 0, 0, false, false, 1, {122, 0}},
    {"LP400R", 1800, 10000, true, 50, 2, true, false, 1, {125, 0}},
    {"LP600Bi", 2800, 6500, false, 0, 0, false, false, 1, {123, 0}},
    {"LP600R", 1800, 10000, true, 50, 2, true, false, 1, {126, 0}},
    {"LP800Bi", 2800, 6500, false, 0, 0, false, false, 1, {168, 0}},
    {"LR120 Air", 2800, 6500, false, 0, 0, false, false, 1, {172, 0}},
    {"LR150 Air", 2800, 6500, false, 0, 0, false, false, 1, {171, 0}},
    {"M1000Bi", 2800, 6500, false, 0, 0, false, true, 1, {103, 0}},
    {"M1000R", 1800, 10000, true, 100, 1, true, true, 1, {135, 0}},
    {"M200Bi", 2800, 6500, false, 0, 0, false, false, 1, {28, 0}},
    {"M200D", 5600, 5600, false, 0, 0, false, false, 1, {26, 0}},
    {"M300Bi", 2800, 6500, false, 0, 0, false, false, 1, {30, 0}},
    {"M300D", 5600, 5600, false, 0, 0, false, false, 1, {20, 0}},
    {"M300R", 1800, 10000, true, 100, 1, true, true, 1, {140, 0}},
    {"M400R", 1800, 10000, true, 50, 0, true, false, 1, {45, 0}},
    {"M600Bi", 2800, 6500, false, 0, 0, false, true, 1, {32, 0}},
    {"M600Bi Pro", 2800, 6500, false, 0, 0, false, true, 1, {128, 0}},
    {"M600D", 5600, 5600, false, 0, 0, false, true, 1, {10, 0}},
    {"M600R", 1800, 10000, true, 100, 1, true, true, 1, {96, 0}},
    {"MA5R", 1800, 10000, true, 50, 0, false, false, 1, {137, 0}},
    {"MA5R Plus", 1800, 10000, true, 50, 0, false, false, 1, {169, 0}},
    {"MG1200Bi", 2800, 6500, false, 0, 0, false, true, 1, {75, 0}},
    {"MG1200R", 1800, 10000, true, 100, 1, true, true, 1, {115, 0}},
    {"MG2400Bi", 2800, 6500, false, 0, 0, false, true, 1, {104, 0}},
    {"MG2400Bi SE", 2800, 6500, false, 0, 0, false, true, 1, {147, 0}},
    {"MG2400R", 1800, 10000, true, 100, 1, true, true, 1, {136, 0}},
    {"MG4800D", 5600, 5600, false, 0, 0, false, true, 1, {146, 0}},
    {"MG4800R", 1800, 10000, true, 100, 1, true, true, 1, {145, 0}},
    {"MG4K", 2800, 10000, false, 100, 0, false, true, 1, {187, 0}},
    {"MG4KR", 1800, 10000, true, 100, 1, true, true, 1, {194, 0}},
    {"MG6K", 2800, 10000, false, 100, 0, false, true, 1, {160, 0}},
    {"MG800R", 2800, 5600, true, 0, 0, true, true, 1, {80, 0}},
    {"ML100Bi", 2800, 6500, false, 0, 0, false, false, 1, {102, 0}},
    {"ML100Bi(新版）", 2800, 6500, false, 0, 0, false, false, 1, {164, 0}},
    {"ML100R", 1800, 10000, true, 100, 2, true, false, 1, {143, 0}},
    {"ML150 RF", 1800, 10000, true, 100, 2, true, false, 1, {144, 0}},
    {"ML150Bi", 2800, 6500, false, 0, 0, false, false, 1, {165, 0}},
    {"ML30", 5600, 5600, false, 0, 0, false, false, 1, {19, 0}},
    {"ML30Bi", 2800, 6500, false, 0, 0, false, false, 1, {18, 0}},
    {"ML40Bi", 2800, 6500, false, 0, 0, false, false, 1, {166, 0}},
    {"ML40R", 1800, 10000, true, 100, 2, true, false, 1, {167, 0}},
    {"ML60Bi", 2800, 6500, false, 0, 0, false, false, 1, {16, 0}},
    {"ML60IIBi", 2800, 6500, false, 0, 0, false, false, 1, {101, 0}},
    {"ML60R", 1800, 10000, true, 100, 2, true, false, 1, {142, 0}},
    {"ML80Bi", 2800, 6500, false, 0, 0, false, false, 1, {151, 0}},
    {"MS15R", 1800, 10000, true, 100, 1, true, true, 1, {196, 0}},
    {"MS60Bi", 2800, 6500, false, 0, 0, false, true, 1, {132, 0}},
    {"MS60R", 1800, 10000, true, 100, 1, true, true, 1, {120, 0}},
    {"OP120BI", 2800, 6500, false, 0, 0, false, true, 1, {204, 0}},
    {"OP120R", 1800, 10000, true, 100, 1, true, true, 1, {188, 0}},
    {"OP200BI", 2800, 6500, false, 0, 0, false, true, 1, {205, 0}},
    {"OP200R", 1800, 10000, true, 100, 1, true, true, 1, {189, 0}},
    {"P1200R Hard", 1800, 10000, true, 100, 1, true, true, 1, {109, 0}},
    {"P1200R Hard P8", 1800, 10000, true, 100, 1, true, true, 1, {170, 0}},
    {"P1200R Hard Pro", 1800, 10000, true, 100, 1, true, true, 1, {141, 0}},
    {"P120Bi", 3200, 5600, false, 0, 0, false, false, 1, {107, 0}},
    {"P120D", 5600, 5600, false, 0, 0, false, false, 1, {108, 0}},
    {"P200Bi", 3200, 5600, false, 0, 0, false, false, 1, {91, 0}},
    {"P2400R", 2800, 5600, true, 0, 0, true, true, 1, {79, 0}},
    {"P260CPro", 2800, 6500, false, 0, 0, false, false, 1, {118, 0}},
    {"P300R", 1800, 10000, true, 100, 1, true, true, 1, {77, 0}},
    {"P600Bi Hard", 2800, 6500, false, 0, 0, false, true, 1, {86, 0}},
    {"P600R", 1800, 10000, true, 100, 1, true, true, 1, {78, 0}},
    {"P600R Hard", 1800, 10000, true, 100, 1, true, true, 1, {105, 0}},
    {"P600R Hard P4", 1800, 10000, true, 100, 1, true, true, 1, {185, 0}},
    {"P600R Hard Pro", 1800, 10000, true, 100, 1, true, true, 1, {153, 0}},
    {"ParTrix S", 1800, 10000, true, 100, 1, true, true, 1, {200, 0}},
    {"PL1200 RF", 1800, 10000, true, 100, 1, true, true, 1, {195, 0}},
    {"PL600 RF", 1800, 10000, true, 100, 1, true, true, 1, {193, 0}},
    {"RGB01", 2500, 8500, true, 0, 0, false, false, 1, {81, 0}},
    {"RS100BI", 2800, 6500, false, 0, 0, false, true, 1, {179, 0}},
    {"RS100R", 1800, 10000, true, 100, 1, true, true, 1, {180, 0}},
    {"RS60Bi", 2800, 6500, false, 0, 0, false, true, 1, {139, 0}},
    {"RS60R", 1800, 10000, true, 100, 1, true, true, 1, {138, 0}},
    {"S60", 5600, 5600, false, 0, 0, false, false, 1, {13, 0}},
    {"S60Bi", 2800, 6500, false, 0, 0, false, false, 1, {21, 0}},
    {"S60Bi-CB", 2800, 6500, false, 0, 0, false, true, 1, {152, 0}},
    {"SL100Bi", 2800, 6500, false, 0, 0, false, false, 1, {15, 0}},
    {"SL100D", 5600, 5600, false, 0, 0, false, false, 1, {14, 0}},
    {"SL150 RF", 1800, 10000, true, 100, 1, true, true, 1, {183, 0}},
    {"SL150III", 5600, 5600, false, 0, 0, false, false, 1, {59, 0}},
    {"SL150IIIbi", 2800, 6500, false, 0, 0, false, false, 1, {62, 0}},
    {"SL150R", 2500, 10000, true, 50, 0, true, false, 1, {92, 0}},
    {"SL200 RF", 1800, 10000, true, 100, 1, true, true, 1, {182, 0}},
    {"SL200Bi", 1800, 10000, false, 100, 0, false, false, 1, {209, 0}},
    {"SL200III", 5600, 5600, false, 0, 0, false, false, 1, {60, 0}},
    {"SL200IIIBi", 2800, 6500, false, 0, 0, false, false, 1, {63, 0}},
    {"SL300 RF", 1800, 10000, true, 100, 1, true, true, 1, {181, 0}},
    {"SL300Bi", 1800, 10000, false, 100, 0, false, false, 1, {208, 0}},
    {"SL300II", 5600, 5600, false, 0, 0, false, false, 1, {52, 0}},
    {"SL300IIBi", 2800, 6500, false, 0, 0, false, false, 1, {53, 0}},
    {"SL300III", 5600, 5600, false, 0, 0, false, false, 1, {61, 0}},
    {"SL300IIIbi", 2800, 6500, false, 0, 0, false, false, 1, {64, 0}},
    {"SL300R", 2500, 10000, true, 50, 0, true, false, 1, {93, 0}},
    {"SL300R", 1800, 10000, true, 100, 1, true, true, 1, {163, 0}},
    {"SL60IIBi", 2800, 6500, false, 0, 0, false, false, 1, {58, 0}},
    {"SL60IID", 5600, 5600, false, 0, 0, false, false, 1, {57, 0}},
    {"SZ150R", 2800, 6500, true, 50, 0, true, false, 1, {3, 0}},
    {"SZ200Bi", 2800, 6500, false, 0, 0, false, false, 1, {8, 0}},
    {"SZ300R", 2500, 10000, true, 50, 0, true, false, 1, {74, 0}},
    {"TL120", 2700, 6500, true, 0, 0, true, false, 1, {24, 0}},
    {"TL180", 2700, 6500, true, 0, 0, true, false, 1, {25, 0}},
    {"TL30", 2700, 6500, true, 50, 0, true, false, 1, {2, 0}},
    {"TL60", 2700, 6500, true, 0, 0, true, false, 1, {1, 0}},
    {"TP2R", 2000, 10000, true, 50, 0, true, false, 1, {42, 0}},
    {"TP4R", 2000, 10000, true, 50, 0, true, false, 1, {43, 0}},
    {"TP8R", 2000, 10000, true, 50, 0, true, false, 1, {69, 0}},
    {"TPC2R", 2000, 10000, true, 50, 0, true, false, 1, {88, 0}},
    {"TPC4R", 2000, 10000, true, 50, 0, true, false, 1, {89, 0}},
    {"TPC8R", 2000, 10000, true, 50, 0, true, false, 1, {90, 0}},
    {"UL150II", 5600, 5600, false, 0, 0, false, false, 1, {27, 0}},
    {"UL150IIBI", 2800, 6500, false, 0, 0, false, false, 1, {29, 0}},
    {"UL60", 5600, 5600, false, 0, 0, false, false, 1, {11, 0}},
    {"UL60Bi", 2800, 6500, false, 0, 0, false, false, 1, {22, 0}},
    {"UP-C150", 1800, 10000, true, 100, 2, true, true, 1, {206, 0}},
    {"UP-C300", 1800, 10000, true, 100, 2, true, false, 1, {203, 0}},
    {"VL150II", 5600, 5600, false, 0, 0, false, false, 1, {56, 0}},
    {"VL200II", 5600, 5600, false, 0, 0, false, false, 1, {55, 0}},
    {"VL300II", 5600, 5600, false, 0, 0, false, false, 1, {54, 0}},
    {"WL4B", 5600, 5600, false, 0, 0, false, false, 1, {12, 0}},
    {"WL8P", 2700, 8500, false, 0, 0, false, false, 1, {17, 0}},
    {"WT25D", 5600, 5600, false, 0, 0, false, false, 1, {49, 0}},
    {"WT25R", 1800, 10000, true, 50, 0, true, false, 1, {48, 0}},
    {"WT40D", 5600, 5600, false, 0, 0, false, false, 1, {46, 0}},
    {"WT40R", 1800, 10000, true, 50, 0, true, false, 1, {47, 0}},
    {"WT60D", 5600, 5600, false, 0, 0, false, false, 1, {51, 0}},
    {"WT60R", 1800, 10000, true, 50, 0, true, false, 1, {50, 0}},
};

bool SameKelvin(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Catalogue {
  std::vector<GodoxModelPtr> all;
  GodoxModelPtr fallback;
  std::vector<GodoxModelPtr> choices;
};

const Catalogue& Data() {
  static const Catalogue data = [] {
    Catalogue c;
    c.all.reserve(std::size(kRows));
    for (const Row& r : kRows) {
      auto ids = std::make_shared<const std::vector<std::uint16_t>>(r.ids, r.ids + r.id_count);
      auto gm = r.gm == 0 ? GodoxGm::Empty() : std::make_shared<const GodoxGm>(GodoxGm{r.gm});
      auto rgb = r.rgb == 0 ? GodoxRgb::Empty() : std::make_shared<const GodoxRgb>(GodoxRgb{r.rgb});
      c.all.push_back(GodoxModel::WithIcon(std::make_shared<const GodoxModel>(
          std::string(r.name), r.min_kelvin, r.max_kelvin, r.colour, std::move(gm), std::move(rgb),
          core::LightIcon::Default, std::move(ids), r.rgbw, r.fine)));
    }
    c.fallback = std::make_shared<const GodoxModel>(
        std::nullopt, 2800, 6500, false, GodoxGm::Empty(), GodoxRgb::Empty(),
        core::LightIcon::Default, std::make_shared<const std::vector<std::uint16_t>>(), false,
        false);
    c.choices = c.all;
    c.choices.push_back(c.fallback);
    return c;
  }();
  return data;
}

// Whole kelvin, plain digits whatever the locale.
std::string Kelvin(double k) { return fmt::format("{:.0f}", k); }

}  // namespace

const std::shared_ptr<const GodoxGm>& GodoxGm::Empty() {
  static const std::shared_ptr<const GodoxGm> empty = std::make_shared<const GodoxGm>();
  return empty;
}

const std::shared_ptr<const GodoxRgb>& GodoxRgb::Empty() {
  static const std::shared_ptr<const GodoxRgb> empty = std::make_shared<const GodoxRgb>();
  return empty;
}

GodoxModel::GodoxModel(std::optional<std::string> name, double min_kelvin, double max_kelvin,
                       bool supports_colour, std::shared_ptr<const GodoxGm> gm,
                       std::shared_ptr<const GodoxRgb> rgb, core::LightIcon icon,
                       std::shared_ptr<const std::vector<std::uint16_t>> radio_ids,
                       bool supports_rgbw, bool fine_brightness)
    : name_(std::move(name)),
      min_kelvin_(min_kelvin),
      max_kelvin_(max_kelvin),
      supports_colour_(supports_colour),
      gm_(gm ? std::move(gm) : GodoxGm::Empty()),
      rgb_(rgb ? std::move(rgb) : GodoxRgb::Empty()),
      icon_(icon),
      radio_ids_(radio_ids ? std::move(radio_ids)
                           : std::make_shared<const std::vector<std::uint16_t>>()),
      supports_rgbw_(supports_rgbw),
      fine_brightness_(fine_brightness),
      search_key_(name_ ? "godox" + SearchKey(*name_) : std::string()) {}

std::string GodoxModel::Label() const { return name_ ? *name_ : "Other Godox light"; }

std::string GodoxModel::Summary() const {
  if (min_kelvin_ == max_kelvin_) return Kelvin(min_kelvin_) + "K, daylight";
  std::string s = Kelvin(min_kelvin_) + "\u2013" + Kelvin(max_kelvin_) + "K";
  s += supports_colour_ ? ", full colour" : ", bi-colour";
  if (gm_->Max > 0) s += ", \u00b1G/M";
  return s;
}

std::string GodoxModel::SearchKey(std::optional<std::string_view> text) {
  std::string key;
  if (!text) return key;
  key.reserve(text->size());
  for (char c : *text) {
    if (c >= 'A' && c <= 'Z') {
      key.push_back(static_cast<char>(c + 32));
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      key.push_back(c);
    }
  }
  return key;
}

bool GodoxModel::Matches(std::optional<std::string_view> query) const {
  if (!name_) return true;
  return search_key_.find(SearchKey(query)) != std::string::npos;
}

bool operator==(const GodoxModel& a, const GodoxModel& b) {
  return a.name_ == b.name_ && SameKelvin(a.min_kelvin_, b.min_kelvin_) &&
         SameKelvin(a.max_kelvin_, b.max_kelvin_) && a.supports_colour_ == b.supports_colour_ &&
         *a.gm_ == *b.gm_ && *a.rgb_ == *b.rgb_ && a.icon_ == b.icon_ &&
         a.radio_ids_ == b.radio_ids_ && a.supports_rgbw_ == b.supports_rgbw_ &&
         a.fine_brightness_ == b.fine_brightness_;
}

const std::vector<GodoxModelPtr>& GodoxModel::All() { return Data().all; }
const GodoxModelPtr& GodoxModel::Fallback() { return Data().fallback; }
const std::vector<GodoxModelPtr>& GodoxModel::Choices() { return Data().choices; }

GodoxModelPtr GodoxModel::WithIcon(GodoxModelPtr row) {
  if (!row || !row->name_ || (*row->name_ != "ML40R" && *row->name_ != "ML40Bi")) return row;
  auto copy = std::make_shared<GodoxModel>(*row);
  copy->icon_ = core::LightIcon::GodoxMl40;
  return copy;
}

GodoxModelPtr GodoxModel::ForModel(std::string_view name) {
  for (const GodoxModelPtr& m : All()) {
    if (text::EqualsIgnoreAsciiCase(*m->name_, name)) return m;
  }
  return Fallback();
}

GodoxModelPtr GodoxModel::ForRadioId(std::uint16_t radio_id) {
  for (const GodoxModelPtr& m : All()) {
    if (std::ranges::find(*m->radio_ids_, radio_id) != m->radio_ids_->end()) return m;
  }
  return nullptr;
}

GodoxModelPtr GodoxModel::Detect(std::span<const std::uint8_t> manufacturer_data) {
  if (auto id = GodoxLightId::RadioIdFromManufacturerData(manufacturer_data)) {
    if (auto m = ForRadioId(*id)) return m;
  }
  return Fallback();
}

std::int32_t GodoxModel::IndexOf(const GodoxModel* model) {
  if (!model) return -1;
  const auto& choices = Choices();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].get() == model) return static_cast<std::int32_t>(i);
  }
  const GodoxModel& f = *Fallback();
  if (!model->name_ && model->min_kelvin_ == f.min_kelvin_ && model->max_kelvin_ == f.max_kelvin_ &&
      !model->supports_colour_ && !model->supports_rgbw_ && model->gm_->Max <= 0) {
    return static_cast<std::int32_t>(choices.size() - 1);
  }
  return -1;
}

}  // namespace lumora::godox
