#!/usr/bin/env bash
# Copies the pictures of the ribbon, the windows and the program from Debian's
# Breeze icon theme (breeze-icon-theme, LGPL-3+) into resources/app/icons, with
# the theme's copyright beside them, and renders the start page's shortcut
# pictures from the same icons. Run once after changing the list; the output
# is committed.
set -euo pipefail
cd "$(dirname "$0")/.."
THEME=/usr/share/icons/breeze
OUT=resources/app/icons
mkdir -p "$OUT"
rm -f "$OUT"/*.svg

# The icons the program uses (theme name = file name under icons/).
ICONS=(
  folder-book network-workgroup system-users view-list-tree office-address-book address-book-new
  view-group package-x-generic document-open folder-image document-import document-new-from-template
  application-exit view-list-text document-new document-edit view-filter view-list-details
  office-chart-pie knotes mail-message document-print preferences-desktop-user document-save-all
  view-refresh edit-reset view-sort-ascending-name ktimer folder-open accessories-calculator
  window-duplicate view-list-icons view-sort window-close draw-arrow-down system-software-update
  view-history help-browser internet-web-browser help-about configure folder-log network-server
  preferences-desktop-user-password system-switch-user system-lock-screen folder-database
  preferences-system taxes-finances
)
for name in "${ICONS[@]}"; do
  found=""
  for dir in actions/32 apps/48 places/32 preferences/32 mimetypes/32 apps/32 actions/22; do
    if [ -e "$THEME/$dir/$name.svg" ]; then found="$THEME/$dir/$name.svg"; break; fi
  done
  if [ -z "$found" ]; then echo "missing icon: $name" >&2; exit 1; fi
  cp -L "$found" "$OUT/$name.svg"
done
{
  echo "The pictures in this folder are icons of the Breeze icon theme as Debian 12"
  echo "ships it (package breeze-icon-theme). They are distributed under the"
  echo "GNU Lesser General Public License version 3 or later, whose text follows"
  echo "the package's copyright file."
  echo
  cat /usr/share/doc/breeze-icon-theme/copyright
  echo
  cat /usr/share/common-licenses/LGPL-3
  echo
  cat /usr/share/common-licenses/GPL-3
} > "$OUT/COPYING"

# The start page's shortcut pictures, 64 x 64.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++17 -fPIC -O1 -o "$tmp/render" scripts/make-icons.cpp $(pkg-config --cflags --libs Qt6Gui Qt6Svg)
render() { QT_QPA_PLATFORM=offscreen "$tmp/render" "$OUT/$1.svg" "resources/app/Navigator/images/$2.png" 64; }
render office-address-book showform_khml
render document-new showform_ymxsjkd
render configure showform_xtsz
render document-import showform_pldrsj
render view-filter showform_sjcx
render view-list-details showform_sjmxtj
render preferences-desktop-user showform_wdsz
render package-x-generic showform_cpml
render document-edit showform_wmxsjkd
render office-chart-pie showform_sjhztj
render document-print showform_dypz
