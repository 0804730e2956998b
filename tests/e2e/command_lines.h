#pragma once
// The line protocol of the check programs that a test script drives: one
// command line in on standard input, one JSON line out on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace orvel::testing {

inline void reply(const nlohmann::json& answer) { std::cout << answer.dump() << std::endl; }

// Replies {"value": <the script's value as text, or null>} once the script has run.
inline void reply_with_script_value(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        g_clear_error(&error);
        nlohmann::json answer = {{"value", nullptr}};
        if (value && !jsc_value_is_undefined(value)) {
          gchar* text = jsc_value_to_string(value);
          answer["value"] = text;
          g_free(text);
        }
        if (value) g_object_unref(value);
        reply(answer);
      },
      nullptr);
}

// Hands each line of standard input, without its line end, to `answer` on the
// main loop, until the script closes its end.
inline void answer_command_lines(std::function<void(const std::string&)> answer) {
  using Answer = std::function<void(const std::string&)>;
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch_full(
      input, G_PRIORITY_DEFAULT, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
      [](GIOChannel* channel, GIOCondition, gpointer data) -> gboolean {
        gchar* line = nullptr;
        gsize length = 0;
        GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
        if (status != G_IO_STATUS_NORMAL) return G_SOURCE_REMOVE;  // the script has gone
        std::string text(line, length);
        g_free(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        (*static_cast<Answer*>(data))(text);
        return G_SOURCE_CONTINUE;
      },
      new Answer(std::move(answer)), [](gpointer data) { delete static_cast<Answer*>(data); });
  g_io_channel_unref(input);
}

}  // namespace orvel::testing
