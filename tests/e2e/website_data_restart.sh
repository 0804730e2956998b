#!/usr/bin/env bash
# Signs in with the window layer's test program, ends it, starts it again with
# the same HOME and expects to be signed in still.
#   website_data_restart.sh <gtk_backend_tests>
set -euo pipefail
here=$(dirname "$0")
home=$(mktemp -d -t orvel-website-data.XXXXXX)
trap 'rm -rf "$home"' EXIT
for phase in store check; do
  output=$(ORVEL_WEBSITE_DATA_PHASE=$phase "$here/with_display.sh" --home "$home" -- \
    "$1" --gtest_filter='WebsiteDataTest.SignInSurvivesARestart' 2>&1) || { echo "$output"; exit 1; }
  echo "$output" | grep -E '^\[ +(OK|FAILED|SKIPPED) +\]' || true
  # The phase must have run, not been skipped.
  grep -q '^\[       OK \] WebsiteDataTest.SignInSurvivesARestart' <<<"$output" || { echo "$output"; exit 1; }
done
