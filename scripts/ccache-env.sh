# Sourced by scripts/build.sh and test.sh: ccache keyed independent of the
# folder the tree is in, with room for both build configurations.
# $root is the tree's root.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1
# -Werror changes no object, so a build with it (CI's) and one without (a
# developer's) share their objects. ccache replays a cached object's
# warnings, and test.sh fails a build that prints one, so a warning still
# fails CI when the object comes from a build without -Werror.
export CCACHE_IGNOREOPTIONS="${CCACHE_IGNOREOPTIONS:+$CCACHE_IGNOREOPTIONS }-Werror"
# The plain and the sanitizer build together take about 8 GB of cache; keep
# a larger size the machine already sets.
qel_ccache_min=20G
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_MAXSIZE:-}" ]; then
  have="$(ccache -k max_size 2>/dev/null || echo 0)"
  have_bytes="$(numfmt --from=iec "$have" 2>/dev/null || echo 0)"
  # 0 is no limit at all.
  if [ "$have_bytes" -ne 0 ] && [ "$have_bytes" -lt "$(numfmt --from=iec "$qel_ccache_min")" ]; then
    export CCACHE_MAXSIZE="$qel_ccache_min"
  fi
fi
unset qel_ccache_min have have_bytes
