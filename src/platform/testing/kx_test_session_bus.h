#pragma once
// Test support: the configuration of a private D-Bus session bus for tests
// that start fcitx5 under dbus-run-session.

namespace kx::testing {

// A session bus with no service folders: nothing is started on demand, so no
// second fcitx5 (or anything else) can appear on it.
inline constexpr const char* kx_private_session_bus_config =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

}  // namespace kx::testing
