// Graphs of what morvane-agent recorded, from `morvane history --json` (the database,
// read-only: no board request), over the last hour, day or week, with the alarms and the
// agent's actions marked on the time axis. Drawn with uPlot (vendor/uplot), in the
// console's colours; each graph has its figures as text too, for screen readers.
import { element, setHidden, setText } from "./dom.js";
import { EXIT, HISTORY_DATABASE, runMorvane } from "./morvane_command.js";

const _ = cockpit.gettext;
const REFRESH_MS = 60000;  // the agent commits its samples once a minute by default

export const RANGES = [
    { word: "1h", label: _("1 hour"), seconds: 3600 },
    { word: "24h", label: _("24 hours"), seconds: 86400 },
    { word: "7d", label: _("7 days"), seconds: 604800 },
];

// Each graph: its title, its unit, and the series of the history it draws, with the
// factor that turns a stored value into the unit.
const CHARTS = [
    { key: "voltage", title: _("Input voltage"), unit: "V", series: [{ name: "input_mv", label: _("Input"), factor: 0.001 }] },
    {
        key: "battery",
        title: _("Battery module"),
        unit: "%",
        series: [{ name: "battery.capacity_percent", label: _("Capacity"), factor: 1 }],
        second: { unit: "mA", series: [{ name: "battery.current_ma", label: _("Current"), factor: 1 }] },
    },
    {
        key: "temperatures",
        title: _("Temperatures"),
        unit: "°C",
        series: [
            { name: "battery.temperature_c", label: _("Battery module"), factor: 1 },
            { name: "poe.temperature1_c", label: _("PoE 1"), factor: 1 },
            { name: "poe.temperature2_c", label: _("PoE 2"), factor: 1 },
        ],
    },
    { key: "poe", title: _("PoE load"), unit: "W", series: [{ name: "poe.total_w", label: _("Total output"), factor: 1 }] },
];

const MARKED_EVENTS = new Set(["system_alarm", "action"]);
const LINE_COLOURS = ["--morvane-chart-1", "--morvane-chart-2", "--morvane-chart-3"];

function allSeries(chart) {
    return [...chart.series, ...(chart.second?.series ?? [])];
}

// The samples of each series as [[epoch seconds, value], ...], from the JSON of
// `morvane history --json` (docs/morvane-history.schema.json): its series, each with
// its samples in time order, their times ISO 8601 with the offset.
export function samplesBySeries(doc) {
    const found = {};
    for (const series of doc?.series ?? []) {
        found[series.series] = series.samples.map(sample => [Date.parse(sample.time) / 1000, sample.value]);
    }
    return found;
}

// One time axis for the series of a chart: each series' last value holds until its next
// sample (the agent records changes only).
function aligned(chart, samples, from, to) {
    const series = allSeries(chart);
    const times = [...new Set(series.flatMap(s => (samples[s.name] ?? []).map(([time]) => time)))].sort((a, b) => a - b);
    if (times.length === 0) return null;
    if (times[times.length - 1] < to) times.push(to);
    const columns = series.map(s => {
        const rows = samples[s.name] ?? [];
        let i = 0;
        let value = null;
        return times.map(time => {
            while (i < rows.length && rows[i][0] <= time) value = rows[i++][1];
            return value === null || value === undefined ? null : value * s.factor;
        });
    });
    return [times.map(t => Math.max(t, from)), ...columns];
}

function cssColour(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

// Each series' figures as text, beside a key of its line's colour.
function summary(chart, data) {
    return allSeries(chart).map((s, i) => {
        const values = data[i + 1].filter(v => v !== null);
        const unit = i < chart.series.length ? chart.unit : chart.second.unit;
        const round = v => (Math.round(v * 100) / 100).toString();
        const text = values.length === 0
            ? cockpit.format(_("$0: no value"), s.label)
            : cockpit.format(_("$0: now $1 $4, lowest $2 $4, highest $3 $4"), s.label,
                             round(values[values.length - 1]), round(Math.min(...values)), round(Math.max(...values)), unit);
        const item = element("span", "morvane-chart-key", text);
        item.style.setProperty("--morvane-key", `var(${LINE_COLOURS[i % LINE_COLOURS.length]})`);
        return item;
    });
}

export class HistoryView {
    constructor({ container, ranges, empty, emptyText, events }) {
        this.container = container;
        this.empty = empty;
        this.emptyText = emptyText;
        this.events = events;
        this.range = RANGES[1];
        this.plots = [];
        this.figures = {};
        for (const range of RANGES) {
            const button = element("button", "morvane-toggle", range.label);
            button.type = "button";
            button.setAttribute("aria-pressed", String(range === this.range));
            button.addEventListener("click", () => {
                for (const other of ranges.children) other.setAttribute("aria-pressed", String(other === button));
                this.range = range;
                this.load();
            });
            ranges.append(button);
        }
        for (const chart of CHARTS) {
            const figure = element("figure", "morvane-chart");
            figure.id = `chart-${chart.key}`;
            const caption = element("figcaption", "morvane-chart-title", `${chart.title} (${chart.unit}${chart.second ? ", " + chart.second.unit : ""})`);
            const plot = element("div", "morvane-chart-plot");
            plot.setAttribute("aria-hidden", "true");
            const text = element("p", "morvane-chart-summary");
            figure.append(caption, plot, text);
            container.append(figure);
            this.figures[chart.key] = { figure, plot, text };
        }
        new MutationObserver(() => this.draw()).observe(document.documentElement, { attributes: true, attributeFilter: ["class"] });
        new ResizeObserver(() => this.resize()).observe(container);
    }

    start() {
        this.load();
        window.setInterval(() => {
            if (!cockpit.hidden) this.load();
        }, REFRESH_MS);
    }

    async load() {
        const names = CHARTS.flatMap(chart => allSeries(chart).map(s => s.name));
        const result = await runMorvane(["history", "--database", HISTORY_DATABASE, "--json", "--since", this.range.word, ...names]);
        if (!result.ok) {
            this.samples = null;
            setText(this.emptyText, result.exitStatus === EXIT.usage
                ? _("No history: the installed morvane cannot read it.")
                : cockpit.format(_("No history to show: morvane-agent records it in $0, which cannot be read."), HISTORY_DATABASE));
            console.info(`morvane history: ${result.errors}`);
        } else {
            try {
                this.samples = samplesBySeries(JSON.parse(result.output));
            } catch (error) {
                this.samples = null;
                console.info(`morvane history: ${error}`);
            }
            setText(this.emptyText, _("No history recorded in this time yet: morvane-agent records the readings."));
        }
        this.to = Date.now() / 1000;
        this.draw();
    }

    // The time of each alarm and action among the events, within the range.
    marks(from) {
        return this.events()
            .filter(event => MARKED_EVENTS.has(event.event))
            .map(event => Date.parse(event.time) / 1000)
            .filter(time => time >= from);
    }

    draw() {
        for (const plot of this.plots) plot.destroy();
        this.plots = [];
        if (this.samples === undefined) return;
        const from = this.to - this.range.seconds;
        let any = false;
        for (const chart of CHARTS) {
            const { figure, plot, text } = this.figures[chart.key];
            const data = this.samples ? aligned(chart, this.samples, from, this.to) : null;
            setHidden(figure, data === null);
            if (data === null) continue;
            any = true;
            text.replaceChildren(...summary(chart, data));
            this.plots.push(this.plot(chart, data, plot, from));
        }
        setHidden(this.empty, any);
    }

    plot(chart, data, target, from) {
        const text = cssColour("--morvane-text");
        const grid = cssColour("--morvane-border");
        const mark = cssColour("--morvane-danger");
        const axis = (scale, side) => ({ scale, side, stroke: text, grid: { stroke: grid, width: 1 }, ticks: { stroke: grid } });
        const line = (s, i, scale) => ({ label: s.label, scale, stroke: cssColour(LINE_COLOURS[i % LINE_COLOURS.length]), width: 2 });
        const marks = this.marks(from);
        return new window.uPlot({
            width: Math.max(target.clientWidth, 200),
            height: 180,
            scales: { x: { time: true, range: [from, this.to] } },
            axes: [axis("x", 2), axis(chart.unit, 3), ...(chart.second ? [axis(chart.second.unit, 1)] : [])],
            series: [
                {},
                ...chart.series.map((s, i) => line(s, i, chart.unit)),
                ...(chart.second?.series ?? []).map((s, i) => line(s, i + chart.series.length, chart.second.unit)),
            ],
            legend: { show: false },
            cursor: { show: true, drag: { x: false, y: false } },
            hooks: {
                draw: [u => {
                    const context = u.ctx;
                    context.save();
                    context.strokeStyle = mark;
                    context.lineWidth = 2 * devicePixelRatio;
                    for (const time of marks) {
                        const x = u.valToPos(time, "x", true);
                        context.beginPath();
                        context.moveTo(x, u.bbox.top);
                        context.lineTo(x, u.bbox.top + u.bbox.height);
                        context.stroke();
                    }
                    context.restore();
                }],
            },
        }, data, target);
    }

    resize() {
        for (const plot of this.plots) plot.setSize({ width: Math.max(plot.root.parentElement.clientWidth, 200), height: 180 });
    }
}
