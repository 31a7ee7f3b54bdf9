// How the LV2 wrapper reads a host's numeric options, such as the maximum block length: each host
// gives a value its own type and size, and a size the type cannot have must not be read.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace
{
struct OptionUrids
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<OptionUrids*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }
};

struct OptionCase
{
    const char* name;
    const char* type;
    uint32_t size;
    std::optional<int64_t> expected;
};

std::ostream& operator<< (std::ostream& stream, const OptionCase& test) { return stream << test.name; }

class Lv2NumericOption : public testing::TestWithParam<OptionCase>
{
};

TEST_P (Lv2NumericOption, IsReadAtItsSizeOrNotAtAll)
{
    const auto& test = GetParam();
    OptionUrids urids;
    LV2_URID_Map map { &urids, OptionUrids::map };
    const juce::lv2_shared::NumericAtomParser parser { map };

    // The value sits in front of bytes that read as a different number if read too far: an
    // 8-byte read of a 4-byte integer of 512 would see 512 + (0x7f << 32).
    union
    {
        int32_t int32;
        int64_t int64;
        float float32;
        double float64;
        unsigned char bytes[16];
    } value {};
    std::fill (std::begin (value.bytes), std::end (value.bytes), (unsigned char) 0x7f);

    const auto type = OptionUrids::map (&urids, test.type);
    if (type == OptionUrids::map (&urids, LV2_ATOM__Float))
        value.float32 = 512.0f;
    else if (type == OptionUrids::map (&urids, LV2_ATOM__Double))
        value.float64 = 512.0;
    else if (test.size == sizeof (int64_t))
        value.int64 = 512;
    else
        value.int32 = 512;

    const LV2_Options_Option option { LV2_OPTIONS_INSTANCE, 0, OptionUrids::map (&urids, LV2_BUF_SIZE__maxBlockLength),
                                      test.size, type, &value };
    const auto parsed = parser.parseNumericOption<int64_t> (&option);

    ASSERT_EQ (parsed.hasValue(), test.expected.has_value());
    if (test.expected.has_value())
    {
        EXPECT_EQ (*parsed, *test.expected);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Lv2Options,
    Lv2NumericOption,
    testing::Values (OptionCase { "IntOfFourBytes", LV2_ATOM__Int, 4, 512 },
                     // Audacity gives its block lengths as atom:Int the size of its size_t.
                     OptionCase { "IntOfEightBytes", LV2_ATOM__Int, 8, 512 },
                     OptionCase { "LongOfEightBytes", LV2_ATOM__Long, 8, 512 },
                     OptionCase { "Float", LV2_ATOM__Float, 4, 512 },
                     OptionCase { "Double", LV2_ATOM__Double, 8, 512 },
                     OptionCase { "IntOfTwoBytes", LV2_ATOM__Int, 2, std::nullopt },
                     OptionCase { "IntOfSixteenBytes", LV2_ATOM__Int, 16, std::nullopt },
                     OptionCase { "LongOfFourBytes", LV2_ATOM__Long, 4, std::nullopt },
                     OptionCase { "FloatOfEightBytes", LV2_ATOM__Float, 8, std::nullopt },
                     OptionCase { "NoNumber", LV2_ATOM__String, 4, std::nullopt }),
    [] (const testing::TestParamInfo<OptionCase>& test) { return std::string (test.param.name); });

TEST (Lv2Options, AnOptionWithoutAValueIsNotRead)
{
    OptionUrids urids;
    LV2_URID_Map map { &urids, OptionUrids::map };
    const juce::lv2_shared::NumericAtomParser parser { map };
    const LV2_Options_Option option { LV2_OPTIONS_INSTANCE, 0, 1, 4, OptionUrids::map (&urids, LV2_ATOM__Int), nullptr };

    EXPECT_FALSE (parser.parseNumericOption<int64_t> (&option).hasValue());
    EXPECT_FALSE (parser.parseNumericOption<int64_t> (nullptr).hasValue());
}
} // namespace
