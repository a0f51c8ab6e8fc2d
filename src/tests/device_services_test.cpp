// The decisions of the fingerprint check and the notification set-up that need no daemon.
#include "lib/desktop_notifications.hpp"
#include "lib/fingerprint.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {

using namespace vorlin::host;

// A match or a no-match decides the step whatever the done flag says. The retry statuses ask for
// another scan only while done is false, and an unknown status then keeps waiting. Once done is
// true, anything but the exact lower-case match fails.
TEST(Fingerprint, WhatEachStatusMeans) {
  struct Row {
    const char* status;
    bool done;
    VerifyStep step;
  };
  const Row rows[] = {
      {"verify-match", true, VerifyStep::Passed},
      {"verify-match", false, VerifyStep::Passed},
      {"verify-no-match", true, VerifyStep::Failed},
      {"verify-no-match", false, VerifyStep::Failed},
      {"verify-retry-scan", false, VerifyStep::TryAgain},
      {"verify-swipe-too-short", false, VerifyStep::TryAgain},
      {"verify-finger-not-centered", false, VerifyStep::TryAgain},
      {"verify-remove-and-retry", false, VerifyStep::TryAgain},
      {"verify-retry-scan", true, VerifyStep::Failed},  // the daemon has ended the check
      {"verify-disconnected", true, VerifyStep::Failed},
      {"verify-unknown-error", true, VerifyStep::Failed},
      {"verify-something-new", true, VerifyStep::Failed},
      {"verify-something-new", false, VerifyStep::Waiting},
      {"VERIFY-MATCH", true, VerifyStep::Failed},
  };
  for (const Row& r : rows)
    EXPECT_EQ(verify_step(r.status, r.done), r.step) << r.status << " done=" << r.done;
}

// The tags and the &amp; come back neither escaped nor decoded, so the result is plain text and
// not markup.
TEST(Fingerprint, ThePromptKeepsTheReasonAsItIs) {
  EXPECT_EQ(fingerprint_prompt("open \u201cRent <b>&amp;</b>\u201d"),
            "Touch the fingerprint reader to open \u201cRent <b>&amp;</b>\u201d");
}

// Letters become lower case, and dots and underscores become hyphens, while digits stay. The
// closing slash belongs to the result, because a GSettings path has to end with one.
TEST(Notifications, TheApplicationsSwitchPath) {
  EXPECT_EQ(app_switch_path("com.yuxo.vorlin"),
            "/org/gnome/desktop/notifications/application/com-yuxo-vorlin/");
  EXPECT_EQ(app_switch_path("Org.Example.My_App2"),
            "/org/gnome/desktop/notifications/application/org-example-my-app2/");
}

// Both inputs must allow notifications for "on". An unset first value counts as no objection, but
// it can't outweigh a false second one.
TEST(Notifications, PermissionWord) {
  EXPECT_EQ(permission_word(std::nullopt, true), "on");  // no GNOME schema
  EXPECT_EQ(permission_word(true, true), "on");
  EXPECT_EQ(permission_word(false, true), "off");
  EXPECT_EQ(permission_word(true, false), "off");
  EXPECT_EQ(permission_word(std::nullopt, false), "off");
}

TEST(Notifications, AuthorizationLines) {
  EXPECT_EQ(authorization_answered_line(true), "authorization answered: granted true");
  EXPECT_EQ(authorization_answered_line(false), "authorization answered: granted false");
  // The expected line is built from the error's domain name, its numeric code (2 for this one) and
  // its message, followed by a literal {}.
  GError* error = g_error_new_literal(G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN,
                                      "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: "
                                      "The name is not activatable");
  EXPECT_EQ(
      authorization_failed_line(*error),
      "authorization failed: g-dbus-error-quark 2: "
      "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: The name is not activatable {}");
  g_error_free(error);
  // A negative code keeps its sign, and a line break in the message is passed on as it is.
  GError* negative = g_error_new_literal(g_quark_from_static_string("test-domain"), -3, "a\nb");
  EXPECT_EQ(authorization_failed_line(*negative), "authorization failed: test-domain -3: a\nb {}");
  g_error_free(negative);
}

}  // namespace
