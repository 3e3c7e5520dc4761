# Shared by the scripts that run OpenNI 2's own viewer, NiViewer2 (Debian's openni2-utils), under
# Xvfb (sourced after e2e_lib.bash with e2e_window=1280x1024, not a test itself): $niviewer, OpenNI 2
# loading the build's private OpenNI 2 folder (the software driver and OpenNI 2's file driver), and
# reading back what its window shows of the software sensor's scene.
niviewer=$(command -v NiViewer2 || true)
[ -n "$niviewer" ] || fail "NiViewer2 is not installed (openni2-utils)"
openni2="$build/openni2"
[ -e "$openni2/OpenNI2/Drivers/libdvsoftdevice2.so.0" ] || fail "no OpenNI 2 driver in $openni2"
case ":${LD_LIBRARY_PATH:-}:" in
  *":$openni2:"*) ;;
  *) export LD_LIBRARY_PATH="$openni2${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" ;;
esac

# The window's halves: depth on the left, colour on the right (640 columns each, rows 0..479).
half() { convert "$work/s.png" -crop "640x480+$1+0" +repage "$work/$2.png"; }
# shows_the_scene: the box's red and the floor's two greys in the colour half, and in the depth
# half the box's bright yellow (near) beside black (the far wall).
shows_the_scene() {
  half 0 depth
  half 640 colour
  [ "$(colour_count "$work/colour.png" "rgb(220,40,40)" 3%)" -ge 10000 ] || return 1
  [ "$(colour_count "$work/colour.png" "rgb(160,160,160)" 3%)" -ge 5000 ] || return 1
  [ "$(colour_count "$work/colour.png" "rgb(80,80,80)" 3%)" -ge 5000 ] || return 1
  [ "$(colour_count "$work/depth.png" "rgb(245,245,0)" 6%)" -ge 10000 ] || return 1
  [ "$(colour_count "$work/depth.png" "rgb(0,0,0)" 2%)" -ge 50000 ] || return 1
}
# stop_viewer: ends NiViewer2 ($pid), which has no key to quit without a prompt.
stop_viewer() {
  kill "$pid" 2>/dev/null || true
  local _
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "NiViewer2 did not stop"
  pid=""
}
