// What a page is written as, beside its layout: readers (one query and the fields it
// fills), commands (a button that sends one setting and re-reads what it changed),
// re-reads (a button that reads fields again), other actions, and the plan of its
// staged load and poll. Queries and calls run on the board thread and hold copies of
// everything they need; what they bring back is written on the UI thread.
#pragma once

#include "Morvane.h"

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace morvane::utility {

// The text of a failed query.
inline const QString kUnknown = QStringLiteral("?");

// The texts a query brings back, one per field in order; nothing when it failed.
using Reading = std::optional<QStringList>;

// One query and the fields it fills. A failed query writes `failure` into every field,
// or with none leaves them as they were.
struct Reader {
    std::vector<int> fields;
    std::function<Reading()> query;  // on the board thread
    std::optional<QString> failure = kUnknown;
};

// A field and the text rule that shows a query's output in it.
struct Shown {
    int field;
    QString (*text)(int value);
};

// The reader of an export whose outputs are 32-bit integers (each zeroed before the
// call): output i is shown in shown[i]; outputs past the last Shown are not shown.
template <class... Outputs>
Reader ExportReader(int32_t (*query)(Outputs*...), const std::vector<Shown>& shown,
                    std::optional<QString> failure = kUnknown) {
    static_assert((std::is_same_v<Outputs, int32_t> && ...), "outputs are 32-bit integers");
    std::vector<int> fields;
    std::vector<QString (*)(int)> texts;
    for (const Shown& one : shown) {
        fields.push_back(one.field);
        texts.push_back(one.text);
    }
    return {std::move(fields),
            [query, texts]() -> Reading {
                std::array<int32_t, sizeof...(Outputs)> outputs{};
                const int32_t result = std::apply([query](auto&... output) { return query(&output...); }, outputs);
                if (result != RC_SUCCESS) return std::nullopt;
                QStringList shown_texts;
                for (std::size_t i = 0; i < texts.size() && i < outputs.size(); ++i)
                    shown_texts << texts[i](outputs[i]);
                return shown_texts;
            },
            std::move(failure)};
}

// A call to make on the board thread.
using BoardCall = std::function<int32_t()>;

// `send` with the arguments given now: the choices of the moment of the click.
template <class... Parameters, class... Arguments>
BoardCall Bound(int32_t (*send)(Parameters...), Arguments... arguments) {
    return [send, arguments...] { return send(arguments...); };
}

// A button that sends one setting: on result 1 the success text goes to the status
// line and `then` is re-read; otherwise the failure text, and nothing is re-read.
struct Command {
    int button;
    std::function<BoardCall()> bind;  // on the UI thread, at the click
    QString success;
    QString failure;
    const Reader* then = nullptr;
};

// A button that reads fields again: it clears the status line if asked and empties
// `emptied` (painted at once, so that they show empty while the queries run), then
// runs its readers in order, `pause` apart.
struct Reread {
    int button;
    std::vector<const Reader*> readers;
    std::vector<int> emptied = {};
    bool clears_status = false;
    std::chrono::milliseconds pause{0};
};

// Any other button.
struct Action {
    int button;
    std::function<void()> run;
};

// The staged load and the poll of a page.
struct LoadPlan {
    // Each step runs on the UI thread and asks the board thread for its work; the next
    // step follows `step_delay_ms` after that work is done.
    std::vector<std::function<void()>> steps;
    int step_delay_ms = 100;
    std::optional<int> poll_after_load_ms{};  // start the poll after the last step; none: stop
    int poll_period_ms = 0;
    std::function<void()> poll{};         // the poll refresh, while the page is visible
    bool reloads_after_defaults = false;  // "Load Default" makes the page load again
};

}  // namespace morvane::utility
