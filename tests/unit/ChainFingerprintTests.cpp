/*
 * Renders a repeatable two-channel test signal through a complete processor once per case and
 * compares a compact numeric summary of the result with stored numbers. The case list and the
 * expected table are two parallel arrays tied together only by position, so an entry added,
 * removed or moved in one needs the same change in the other. Each render builds its own harness,
 * applies the case's settings in list order, seeds the crush noise, prepares, processes in place,
 * and then reduces both channels to sums and a few single samples. The comparison is relative for
 * large values and absolute for small ones.
 */
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

// The whole chain with every stage at work, rendered from fixed settings and seeds, against
// fingerprints taken from the straightforward first version of each stage. Any change to
// how a stage computes must keep these within float rounding.

using vn::test::ProcessorHarness;

namespace
{
// One parameter assignment, passed unchanged to the harness as an id and a value. Switches and
// choices travel as floats too, so "on" is 1.0f.
struct Setting
{
    const char* id;
    float value;
};

// The settings are applied in the order they are stored, which lets a later entry replace an
// earlier one with the same id. The name appears only in failure messages; matching with the
// expected results goes by position.
struct FingerprintCase
{
    const char* name;
    std::vector<Setting> settings;
    int blockSize;
};

// Tied to the sample positions used in render(): index 7 reads sample 1111 + 7 * 5939 = 42684 of
// 48000, while a ninth would read 48623, past the end.
constexpr int numFingerprintSamples = 8;

/** Per channel: sum, sum of squares, sum of absolute steps, then eight samples. */
struct ChannelFingerprint
{
    // The expected table fills these by position, so their order must not change. The three sums
    // cover the whole signal in different ways: the plain sum reacts to offset, the squares to
    // level whatever the sign, and the steps to fast movement. For the samples 0.1, 0.3, 0.2 they
    // would be 0.6, 0.14 and 0.3.
    double sum, sumOfSquares, sumOfSteps;
    // Single values at fixed positions catch changes the sums can miss, such as a delay or a
    // flipped sign in the squares.
    float samples[numFingerprintSamples];
};

struct Fingerprint
{
    ChannelFingerprint left, right;

    // Lets the loops address channels by number. Index 0 is left and every other index is right;
    // there is no range check.
    ChannelFingerprint& operator[] (int channel) { return channel == 0 ? left : right; }
    const ChannelFingerprint& operator[] (int channel) const { return channel == 0 ? left : right; }
};

// Base settings shared by all cases. The oversampling argument is a choice index, not a factor: 0
// is off, 1 is x2, 2 is x4 and 3 is x8.
std::vector<Setting> everyStage (int oversampling, bool modulated)
{
    // Steady cases keep the same LFO rates and differ only in the four depths at the end of the
    // list, which become zero.
    const auto depth = modulated ? 50.0f : 0.0f;
    // The cast is required because a non-constant int may not narrow to float inside braces.
    return { { "oversampling", (float) oversampling },
             { "drive", 70.0f },
             { "driveCharacter", 60.0f },
             { "crush", 40.0f },
             { "crushDitherAmount", 50.0f },
             { "crushDitherDualMode", 1.0f },
             { "downsamp", 30.0f },
             { "downsampJitter", 50.0f },
             { "downsampJitterDualMode", 1.0f },
             { "filterEnabled", 1.0f },
             { "compEnabled", 1.0f },
             { "compAmount", 50.0f },
             { "lfo0FreeRate", 2.0f },
             { "lfo1FreeRate", 0.3f },
             { "lfo1PhaseDiff", 25.0f },
             { "crushModSource", 1.0f },
             { "driveModDepth", depth },
             { "crushModDepth", depth },
             { "downsampModDepth", depth },
             { "filterFreqModDepth", depth } };
}

// Builds a variant of a base list. It takes the list by value, so the caller's copy is untouched.
std::vector<Setting> with (std::vector<Setting> settings, std::initializer_list<Setting> more)
{
    // Additions go last so that they win over the base: in the case with character 0,
    // driveCharacter is first set to 60 and then to 0, and compAmount goes from 50 to 90.
    settings.insert (settings.end(), more);
    return settings;
}

// The order here is the order of expectedFingerprints. The sizes 333 and 200 also run the chain
// with blocks other than the 512 it is prepared for, and both stay below it.
std::vector<FingerprintCase> fingerprintCases()
{
    return {
        { "off steady", everyStage (0, false), 512 },
        { "x2 steady", everyStage (1, false), 512 },
        { "x4 steady", everyStage (2, false), 512 },
        { "x8 steady", everyStage (3, false), 512 },
        { "off modulated", everyStage (0, true), 512 },
        { "x2 modulated", everyStage (1, true), 512 },
        { "x4 modulated", everyStage (2, true), 512 },
        { "x8 modulated", everyStage (3, true), 333 },
        { "x4 hipass at input, shared noise",
          with (everyStage (2, true), { { "filterType", 2.0f },
                                        { "filterPosition", 0.0f },
                                        { "filterResModDepth", 60.0f },
                                        { "filterRes", 70.0f },
                                        { "crushDitherDualMode", 0.0f },
                                        { "downsampJitterDualMode", 0.0f },
                                        { "lfo0Waveform", 2.0f },
                                        { "driveModSource", 1.0f } }),
          200 },
        { "x2 bandpass", with (everyStage (1, true), { { "filterType", 1.0f }, { "filterRes", 40.0f } }), 512 },
        { "off comb", with (everyStage (0, true), { { "filterType", 3.0f }, { "filterRes", 80.0f } }), 512 },
        { "x8 phat off, character 0",
          with (everyStage (3, true), { { "compPhat", 0.0f }, { "driveCharacter", 0.0f }, { "compAmount", 90.0f } }),
          512 },
    };
}

/** Taken from the first version of every stage, in the order of fingerprintCases(). */
const Fingerprint expectedFingerprints[] = {
    {
        // off steady
        { 303.51012813266561,
          28021.196447390888,
          1706.89140073095,
          { -0.998387396f, 0.963924229f, -0.843133092f, 0.787166476f, -0.60044086f, 0.386426479f, 0.466591358f,
            -0.583858073f } },
        { 116.67276235596592,
          21416.575799198978,
          1872.8751476361144,
          { 0.452474236f, -0.827965558f, 0.241315991f, 0.78591454f, -0.312710106f, -0.790360451f, 0.364002824f,
            0.790785193f } },
    },
    {
        // x2 steady
        { 201.10376983729657,
          27758.79446352637,
          1706.8851414017845,
          { -0.946377516f, 0.943178535f, -0.863031983f, 0.729249895f, -0.629504681f, 0.203035623f, 0.431369632f,
            -0.637785614f } },
        { 228.0690988781862,
          21236.001549021301,
          1871.0060578845441,
          { 0.340209365f, -0.780676067f, 0.210620299f, 0.796451688f, -0.3098827f, -0.791073263f, 0.405241847f,
            0.797939658f } },
    },
    {
        // x4 steady
        { 246.23264402477071,
          27485.130832209899,
          1703.098873985,
          { -0.999692261f, 0.946036398f, -0.845628083f, 0.744679749f, -0.581127167f, -0.121651784f, 0.380441993f,
            -0.555358291f } },
        { -33.737028727307916,
          21301.788500728962,
          1869.7803061595187,
          { 0.380752742f, -0.821442544f, 0.308503032f, 0.827897668f, -0.211626172f, -0.858247995f, 0.401986986f,
            0.796409845f } },
    },
    {
        // x8 steady
        { 218.45517309033312,
          26433.307836108896,
          1701.31388635654,
          { -0.976363182f, 0.920686185f, -0.868689537f, 0.766571701f, -0.626542389f, -0.149131656f, 0.324433506f,
            -0.500181556f } },
        { -57.710738574154675,
          21108.322294921105,
          1865.7251297160983,
          { 0.471526206f, -0.819919467f, 0.281635612f, 0.826462865f, -0.211749673f, -0.857846856f, 0.375068247f,
            0.792001128f } },
    },
    {
        // off modulated
        { 237.47976537493741,
          27198.397237412653,
          1679.4318167103302,
          { -0.97438395f, 0.964778423f, -0.860821307f, 0.771266997f, -0.583490074f, 0.268936872f, 0.432182252f,
            -0.583400846f } },
        { 83.207725805338669,
          20173.678385305815,
          1799.4555032150411,
          { 0.37371698f, -0.82018292f, 0.0821754411f, 0.79527241f, 0.231086135f, -0.759793401f, 0.334001482f,
            0.770002425f } },
    },
    {
        // x2 modulated
        { 184.42037488636561,
          26966.514691875291,
          1674.0819749734364,
          { -0.943633556f, 0.963541269f, -0.874741912f, 0.729097724f, -0.576393604f, 0.305996418f, 0.399911344f,
            -0.61378336f } },
        { 125.02363521920051,
          20039.92008480713,
          1795.9265164060052,
          { 0.471550763f, -0.754070401f, 0.0616894662f, 0.806322455f, -0.202697307f, -0.777806222f, 0.356018424f,
            0.79219377f } },
    },
    {
        // x4 modulated
        { 160.52688590809703,
          26770.145260700308,
          1675.383242495358,
          { -0.988214016f, 0.9502213f, -0.865322828f, 0.753404379f, -0.524031758f, 0.0859614983f, 0.355735958f,
            -0.578045011f } },
        { -7.2217488831374794,
          20028.127595658618,
          1796.122637887951,
          { 0.276352584f, -0.816227138f, 0.241993666f, 0.849639654f, -0.172113299f, -0.808006048f, 0.385794371f,
            0.814527631f } },
    },
    {
        // x8 modulated
        { 155.39173631835729,
          26078.197367076242,
          1673.3122062953189,
          { -0.977092862f, 0.94896394f, -0.870196283f, 0.776825786f, -0.555291176f, 0.175399378f, 0.312370628f,
            -0.528111458f } },
        { 2.0127892170567065,
          20014.649549211892,
          1796.0432036612183,
          { 0.302527308f, -0.819163561f, 0.192742318f, 0.841414094f, -0.113378108f, -0.817438424f, 0.367391855f,
            0.802830935f } },
    },
    {
        // x4 hipass at input, shared noise
        { 209.77600246155635,
          9537.5989362703313,
          3513.8137932894751,
          { -0.995457053f, 0.718276024f, -0.095204711f, 0.386547029f, -0.486929625f, 0.170159206f, -0.192955658f,
            -0.0587068498f } },
        { -106.1397153326543,
          8232.6035607012454,
          3673.2423990671523,
          { 0.191594318f, -0.456851661f, -0.250026524f, 0.0865439177f, -0.49397096f, -0.548206866f, 0.360787898f,
            0.515475631f } },
    },
    {
        // x2 bandpass
        { 252.19159429275896,
          7744.2568446909236,
          3735.0726722939871,
          { -0.437114209f, 0.496024281f, -0.40499258f, 0.236420155f, -0.0647777766f, -0.861987293f, 0.0245085172f,
            -0.216534302f } },
        { 102.37864619039465,
          7075.8094453925705,
          5932.3624096699059,
          { -0.216112509f, -0.46513623f, -0.164847344f, 0.302012026f, -0.191795111f, -0.252544075f, 0.120631561f,
            0.355831951f } },
    },
    {
        // off comb
        { 253.07163457499882,
          23464.560841750528,
          2046.0599763251903,
          { -0.857884049f, 0.891556084f, -0.795939922f, 0.714230537f, -0.558357358f, 0.16473341f, 0.342485756f,
            -0.526282787f } },
        { 83.0455628981872,
          17524.116327391617,
          2367.2928092017501,
          { 0.400254697f, -0.764798284f, 0.0731889978f, 0.730724812f, 0.368838072f, -0.630075991f, 0.246680081f,
            0.715009034f } },
    },
    {
        // x8 phat off, character 0
        { 160.56864227633923,
          13717.034521868205,
          1621.9917821515119,
          { -0.654602945f, 0.710420191f, -0.633051991f, 0.539263427f, -0.336401999f, 0.0729900301f, 0.136315599f,
            -0.352641881f } },
        { 41.360338102036621,
          9815.7175686743085,
          1672.4637481076643,
          { 0.164809808f, -0.60650301f, -0.0256908536f, 0.628383696f, 0.0420164689f, -0.620848358f, 0.155629814f,
            0.599890709f } },
    },
};

// Produces the summary for one case. Everything that feeds the sums is fixed here, so a change to
// the seeds, the length or the input formula invalidates the whole expected table.
Fingerprint render (const FingerprintCase& c)
{
    ProcessorHarness harness;

    for (const auto& setting : c.settings)
        harness.set (setting.id, setting.value);

    // A fixed seed makes the crush noise repeat from run to run; without it the fingerprints could
    // not be compared at all.
    harness.processor.crushEngine.random.setSeed (1234);
    harness.prepare (512);

    constexpr int length = 48000;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    // Separate from the processor's generator, this one feeds only the input, so every case hears
    // the same signal.
    juce::Random random (7);

    // Two sines of different level and pitch plus a little noise of up to 0.05 either way, so the
    // channels differ and a swap or mix-up shows. Each pass draws for left first and right second;
    // reversing the draws would change both inputs.
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = 0.5f * std::sin (0.01f * (float) i) + 0.1f * (random.nextFloat() - 0.5f);
        right[(size_t) i] = 0.4f * std::sin (0.023f * (float) i) + 0.1f * (random.nextFloat() - 0.5f);
    }

    // The output replaces the input in the same two vectors, which are read again below.
    harness.process (left, right, c.blockSize);

    // The empty braces zero the sums, which the loop below only adds to.
    Fingerprint result {};

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto& samples = channel == 0 ? left : right;
        auto& f = result[channel];

        for (int i = 0; i < length; ++i)
        {
            // Accumulating in double keeps rounding over 48000 additions far below the tolerance.
            const auto x = (double) samples[(size_t) i];
            f.sum += x;
            f.sumOfSquares += x * x;
            if (i > 0)
                f.sumOfSteps += std::abs (x - (double) samples[(size_t) i - 1]);
        }

        for (int k = 0; k < numFingerprintSamples; ++k)
            f.samples[k] = samples[(size_t) (1111 + k * 5939)];
    }

    return result;
}
} // namespace

static bool closeEnough (double actual, double expected)
{
    return std::abs (actual - expected) <= 1.0e-5 * std::max (1.0, std::abs (expected));
}

TEST (ChainFingerprint, EveryStageRendersAsItsFirstVersion)
{
    const auto cases = fingerprintCases();
    // Must stop the test on a mismatch, because the loop indexes the expected table by case number
    // and would otherwise read past its end.
    ASSERT_EQ (cases.size(), std::size (expectedFingerprints));

    for (size_t index = 0; index < cases.size(); ++index)
    {
        const auto actual = render (cases[index]);
        const auto& expected = expectedFingerprints[index];

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& a = actual[channel];
            const auto& e = expected[channel];
            const auto where = std::string (cases[index].name) + ", channel " + std::to_string (channel);

            // Expectations rather than assertions, so one run reports every value, channel and
            // case that moved.
            EXPECT_PRED2 (closeEnough, a.sum, e.sum) << where;
            EXPECT_PRED2 (closeEnough, a.sumOfSquares, e.sumOfSquares) << where;
            EXPECT_PRED2 (closeEnough, a.sumOfSteps, e.sumOfSteps) << where;

            for (int k = 0; k < numFingerprintSamples; ++k)
                EXPECT_PRED2 (closeEnough, a.samples[k], e.samples[k]) << where << ", sample " << k;
        }
    }
}
