// The families each design font asks for, on Windows and elsewhere.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "designfonts.h"

namespace desktop {
namespace {

// One row of the table: the label that names the case in test output, the design's family name as
// UTF-8, the platform, and the whole list DesignFamilies must return.
struct FamiliesCase {
  const char* label;
  const char* design;
  FontPlatform platform;
  QStringList families;
};

// GoogleTest prints a failing parameter with this overload, so a failure shows the label rather
// than the struct's bytes.
void PrintTo(const FamiliesCase& c, std::ostream* os) { *os << c.label; }

class Families : public ::testing::TestWithParam<FamiliesCase> {};

TEST_P(Families, DesignFamilyStandInsThenFallbacks) {
  const FamiliesCase& c = GetParam();
  // The three fallbacks are the same for every row; each expected list ends with them, except that
  // a family already named earlier appears once, as SimSun does for 宋体 on Windows.
  EXPECT_EQ(DesignFamilies(QString::fromUtf8(c.design), {"AR PL UKai CN", "SimSun", "Noto Sans CJK SC"},
                           c.platform),
            c.families);
}

// The lambda names each instance by its label, so labels must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Families,
    ::testing::Values(
        FamiliesCase{"WindowsScalableSansSerifFirst", "MS Sans Serif", FontPlatform::kWindows,
                     {"Microsoft Sans Serif", "MS Sans Serif", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}},
        FamiliesCase{"WindowsKaiThenYaHei", "楷体", FontPlatform::kWindows,
                     {"楷体", "KaiTi", "Microsoft YaHei", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}},
        FamiliesCase{"WindowsHeiThenYaHei", "黑体", FontPlatform::kWindows,
                     {"黑体", "SimHei", "Microsoft YaHei", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}},
        FamiliesCase{"WindowsSongIsOnEveryWindows", "宋体", FontPlatform::kWindows,
                     {"宋体", "SimSun", "AR PL UKai CN", "Noto Sans CJK SC"}},
        FamiliesCase{"ElsewhereTheDesignsSansSerifFirst", "MS Sans Serif", FontPlatform::kOther,
                     {"MS Sans Serif", "Microsoft Sans Serif", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}},
        FamiliesCase{"ElsewhereKaiThenTheDistributionsFonts", "楷体", FontPlatform::kOther,
                     {"楷体", "KaiTi", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}},
        FamiliesCase{"ElsewhereHeiThenTheDistributionsFonts", "黑体", FontPlatform::kOther,
                     {"黑体", "SimHei", "AR PL UKai CN", "SimSun", "Noto Sans CJK SC"}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace desktop
