// The web console page's JavaScript: ES modules run in the browser with the console's
// `cockpit` object and the vendored uPlot as globals. The vendored file is not ours.
import js from "@eslint/js";
import globals from "globals";

export default [
    { ignores: ["vendor/**"] },
    js.configs.recommended,
    {
        files: ["**/*.js"],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: "module",
            globals: { ...globals.browser, cockpit: "readonly" },
        },
        rules: {
            "no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_$" }],
            eqeqeq: "error",
            "no-var": "error",
            "prefer-const": "error",
        },
    },
];
