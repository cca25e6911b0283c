// The console's light or dark theme, as the shell chooses it: its style setting
// ("shell:style": auto, light or dark) in the browser's storage, the event the shell sends
// when it is changed, and the system's preference when it is auto.
const DARK_CLASS = "pf-theme-dark";
const systemDark = window.matchMedia("(prefers-color-scheme: dark)");

function apply(style) {
    const chosen = style || window.localStorage.getItem("shell:style") || "auto";
    const dark = chosen === "dark" || (chosen === "auto" && systemDark.matches);
    document.documentElement.classList.toggle(DARK_CLASS, dark);
}

export function followConsoleTheme() {
    window.addEventListener("storage", event => {
        if (event.key === "shell:style") apply();
    });
    window.addEventListener("cockpit-style", event => apply(event.detail?.style));
    systemDark.addEventListener("change", () => apply());
    apply();
}
