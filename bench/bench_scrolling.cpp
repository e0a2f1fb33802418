// Joining one scroll step at 1920 pixels wide: the step's row hashes, finding its shift against the step
// before, and handing the new rows on. Steps of a 1920 x 1080 window (a 60-row header, a 40-row footer)
// over a long page, each 600 rows further down.
#include "Pictures.h"
#include "capture/ScrollJoiner.h"

#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Header = 60;
constexpr int Footer = 40;
constexpr int Shift = 600;

QImage stepAt(const QImage& page, const QImage& header, const QImage& footer, int offset)
{
    QImage step(Width, Height, QImage::Format_RGB32);
    QPainter painter(&step);
    painter.drawImage(0, 0, header);
    painter.drawImage(QPoint(0, Header), page, QRect(0, offset, Width, Height - Header - Footer));
    painter.drawImage(0, Height - Footer, footer);
    return step;
}

void joiningOneStep(benchmark::State& state)
{
    const int steps = 24;
    const QImage page = Pictures::document(Width, Shift * steps + Height);
    const QImage header = Pictures::noise(Width, Header, 11);
    const QImage footer = Pictures::noise(Width, Footer, 12);
    std::vector<QImage> pictures;
    for (int i = 0; i < steps; ++i)
        pictures.push_back(stepAt(page, header, footer, i * Shift));
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScrollJoiner joiner(1 << 30, [&rows](const QImage& band) { rows += band.height(); });
        joiner.add(pictures[0]);
        state.ResumeTiming();
        for (int i = 1; i < steps; ++i) {
            if (joiner.add(pictures[std::size_t(i)], Shift) != ScrollJoiner::Result::Joined)
                state.SkipWithError("a step did not join");
        }
    }
    // Seconds per step, printed with an SI prefix (m: milliseconds).
    state.counters["per step"] = benchmark::Counter(
        double(state.iterations()) * (steps - 1), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(rows);
}
BENCHMARK(joiningOneStep)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The hashes alone: what every step costs before any matching.
void hashingOneStep(benchmark::State& state)
{
    const QImage step = stepAt(Pictures::document(Width, Height), Pictures::noise(Width, Header, 11),
        Pictures::noise(Width, Footer, 12), 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScrollJoiner::cellsOf(step));
}
BENCHMARK(hashingOneStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
