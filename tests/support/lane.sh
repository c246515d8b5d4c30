# Sourced by the programs that CTest runs under Wine (wine-run.sh, the xdotool test): a
# test that CTest gave a lane (scripts/wine-env.sh, kx_start_lanes) runs on that lane's X
# display with that lane's prefix and Wine server. Without lanes (ctest without a resource
# file, as for one case by hand) the caller's DISPLAY and WINEPREFIX stay.
if [ -n "${KX_LANES:-}" ] && [ -n "${CTEST_RESOURCE_GROUP_0_LANES:-}" ]; then
  kx_lane=${CTEST_RESOURCE_GROUP_0_LANES#id:}
  kx_lane=${kx_lane%%,*}
  if [ -f "$KX_LANES/$kx_lane/env" ]; then
    . "$KX_LANES/$kx_lane/env"
  else
    echo "lane $kx_lane has no environment in $KX_LANES" >&2
    exit 125
  fi
fi
