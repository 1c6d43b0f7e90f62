# Sourced by the shell tests of this folder: a scratch folder removed when the test ends, and fail,
# which ends the test with its message.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
