// Start-up cost of the window's look: every image the launcher composes
// before it shows its window (base image, both looks of the three side
// buttons, the three start looks, the progress fill).
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "corvath/skin/base_image.h"
#include "corvath/skin/dirs.h"
#include "corvath/skin/layout.h"
#include "corvath/skin/ornaments.h"
#include "corvath/skin/primitives.h"

namespace skin = corvath::skin;

namespace {

QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

void BM_WindowImages(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(skin::build_base({26, 19, 12}));
        for (const auto& [key, box] : skin::RIGHT_BUTTONS) {
            for (skin::SideState look : {skin::SideState::Normal, skin::SideState::Hover}) {
                benchmark::DoNotOptimize(skin::make_side_button(
                    utf8(skin::RIGHT_LABELS.at(key)), utf8(skin::RIGHT_SUB.at(key)), look));
            }
        }
        for (skin::StartState look :
             {skin::StartState::Disabled, skin::StartState::Enabled, skin::StartState::Hover}) {
            benchmark::DoNotOptimize(skin::make_start_button(look));
        }
        benchmark::DoNotOptimize(skin::vgrad({548, 8}, skin::GOLD_LT, skin::RED));
    }
}
BENCHMARK(BM_WindowImages)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_BaseImage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(skin::build_base({26, 19, 12}));
}
BENCHMARK(BM_BaseImage)->Unit(benchmark::kMillisecond);

void BM_Buttons(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            skin::make_side_button(utf8("官方网站"), utf8("进入官网"), skin::SideState::Normal));
        benchmark::DoNotOptimize(skin::make_start_button(skin::StartState::Enabled));
    }
}
BENCHMARK(BM_Buttons)->Unit(benchmark::kMillisecond);

QImage banner() { return QImage(skin::qpath(skin::ASSETS / "banner.jpg")); }

void BM_BannerDecode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(banner());
}
BENCHMARK(BM_BannerDecode)->Unit(benchmark::kMillisecond);

// The shipped banner comes at the card's size; an operator's own may be
// larger, and is reduced on every start.
void BM_CoverCropFromTwiceTheSize(benchmark::State& state) {
    const QImage pic = banner().scaled(2 * 856, 2 * 386);
    for (auto _ : state) benchmark::DoNotOptimize(skin::cover_crop(pic, 856, 386));
}
BENCHMARK(BM_CoverCropFromTwiceTheSize)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
