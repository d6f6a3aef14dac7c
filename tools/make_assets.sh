#!/bin/sh
# Makes the launcher's run-time pictures in assets/: banner.jpg (the scene
# behind the card), title.png (the logo), app.ico (the window icon) and
# qq_qr.jpg (the community group's QR code). Needs Debian's imagemagick (6)
# and qrencode. Deterministic: the same tools give the same files.
#
# The banner and the title are drawn at twice the size they are shown at and
# reduced here, once: at the size of the card's scene (856 x 386) and of the
# logo (366 wide) the launcher shows them as they are instead of decoding
# four times the pixels and reducing them on every start.
#
#   tools/make_assets.sh [group-number]
#
# The group number defaults to CORVATH_QQ_GROUP's default in
# cmake/Settings.cmake; pass the configured one when it differs.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$ROOT/assets"
GROUP=${1:-$(sed -n 's/^set(CORVATH_QQ_GROUP "\([0-9]*\)".*/\1/p' "$ROOT/cmake/Settings.cmake")}
FONT=/usr/share/fonts/opentype/urw-base35/P052-Bold.otf
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

case "$GROUP" in ''|*[!0-9]*) echo "group number must be digits: '$GROUP'" >&2; exit 1;; esac

# A mountain ridge as a closed polygon: a sum of slow sines over the width,
# closed along the bottom edge. Args: base amplitude1 freq1 phase1 a2 f2 p2.
ridge() {
    awk -v base="$1" -v a1="$2" -v f1="$3" -v p1="$4" -v a2="$5" -v f2="$6" -v p2="$7" 'BEGIN {
        printf "polygon 0,772";
        for (x = 0; x <= 1712; x += 8) {
            y = base + a1 * sin(x * f1 + p1) + a2 * sin(x * f2 + p2) + 6 * sin(x * 0.041 + p1 * 3);
            printf " %d,%d", x, y;
        }
        printf " 1712,772";
    }'
}

# One tier of a pagoda centred on x: a body and an upturned roof.
# Args: x y(roof line) half-width.
tier() {
    awk -v x="$1" -v y="$2" -v w="$3" 'BEGIN {
        printf "rectangle %d,%d %d,%d ", x - w * 0.55, y, x + w * 0.55, y + w * 0.5;
        printf "path \"M %d,%d Q %d,%d %d,%d L %d,%d Q %d,%d %d,%d Z\" ",
            x - w - 14, y - 10, x - w * 0.6, y + 4, x - w * 0.35, y - w * 0.45,
            x + w * 0.35, y - w * 0.45, x + w * 0.6, y + 4, x + w + 14, y - 10;
    }'
}

pagoda() {
    x=$1; y=$2
    printf 'rectangle %d,%d %d,%d ' $((x - 2)) $((y - 190)) $((x + 2)) $((y - 150))
    tier "$x" $((y - 150)) 22
    tier "$x" $((y - 112)) 30
    tier "$x" $((y - 70)) 38
    tier "$x" $((y - 24)) 46
}

# A crow in flight: two curved wing strokes.
crow() {
    awk -v x="$1" -v y="$2" -v s="$3" 'BEGIN {
        printf "path \"M %d,%d Q %d,%d %d,%d Q %d,%d %d,%d\" ",
            x - 12 * s, y - 2 * s, x - 6 * s, y - 7 * s, x, y,
            x + 6 * s, y - 8 * s, x + 13 * s, y - 3 * s;
    }'
}

make_banner() {
    # Dusk sky: indigo overhead to a glowing horizon.
    convert -size 1712x260 gradient:'#181833-#4a3356' \
            -size 1712x190 gradient:'#4a3356-#b65a4a' \
            -size 1712x322 gradient:'#b65a4a-#f3b464' -append -blur 0x12 "$TMP/sky.png"
    # The setting sun and its glow.
    convert -size 1712x772 xc:black -fill '#fff1c8' -draw 'circle 1030,430 1030,388' \
            -blur 0x5 \( -size 1712x772 radial-gradient:'#b06a30-black' -roll +174+44 \) \
            -compose screen -composite "$TMP/sun.png"
    convert "$TMP/sky.png" "$TMP/sun.png" -compose screen -composite "$TMP/sky2.png"
    # Far, middle and near ranges, each darker, with mist between them.
    convert "$TMP/sky2.png" \
        -fill '#8a5a6ecc' -draw "$(ridge 470 46 0.0042 0.6 22 0.011 2.1)" \
        \( -size 1712x772 xc:none -fill '#f0b27a55' -draw 'rectangle 0,520 1712,600' -blur 0x30 \) \
        -compose over -composite \
        -fill '#4b2f48' -draw "$(ridge 560 60 0.0031 2.4 18 0.009 0.4)" \
        -fill '#4b2f48' -draw "$(pagoda 420 560)" \
        \( -size 1712x772 xc:none -fill '#e89a6a40' -draw 'rectangle 0,600 1712,660' -blur 0x26 \) \
        -compose over -composite \
        -fill '#2a1a26' -draw "$(ridge 650 38 0.0052 4.0 14 0.017 1.3)" \
        -fill '#150d12' -draw "$(ridge 720 20 0.0068 1.1 9 0.021 3.3)" \
        "$TMP/land.png"
    # Eaves of a hall roof in the foreground, upper left, with tile ends and
    # a hanging wind bell; a few crows against the glow.
    convert "$TMP/land.png" -fill '#120a0e' -stroke none \
        -draw 'path "M 0,0 L 940,0 Q 918,40 912,74 Q 760,108 620,150 L 0,230 Z"' \
        -draw 'path "M 0,230 L 620,150 Q 760,108 912,74 L 916,84 Q 760,122 622,164 L 0,248 Z"' \
        -fill '#2a1810' -draw "$(awk 'BEGIN { for (i = 0; i < 11; i++) { x = 30 + i * 58; y = 234 - i * 7.5; printf "circle %d,%d %d,%d ", x, y, x + 9, y } }')" \
        -fill '#120a0e' -draw 'rectangle 734,118 737,190' -draw 'path "M 722,190 L 749,190 L 744,212 L 727,212 Z"' \
        -fill none -stroke '#1c1218' -strokewidth 4 \
        -draw "$(crow 1240 300 2.2) $(crow 1320 260 1.6) $(crow 1180 250 1.3) $(crow 1390 330 1.1)" \
        -filter Lanczos -resize 856x386 -quality 90 -sampling-factor 4:4:4 -strip "$OUT/banner.jpg"
}

make_title() {
    # Gold letters with a dark red rim and a soft shadow, on transparency.
    convert -size 732x200 xc:none -font "$FONT" -pointsize 116 -gravity center \
        -kerning 4 -fill '#3a0d08' -stroke '#3a0d08' -strokewidth 18 -annotate +4+10 'CORVATH' \
        -blur 0x5 "$TMP/shadow.png"
    convert -size 732x200 xc:none -font "$FONT" -pointsize 116 -gravity center \
        -kerning 4 -fill '#7a1e14' -stroke '#7a1e14' -strokewidth 12 -annotate +0+4 'CORVATH' \
        "$TMP/rim.png"
    convert -size 732x200 xc:none -font "$FONT" -pointsize 116 -gravity center \
        -kerning 4 -fill white -annotate +0+4 'CORVATH' "$TMP/letters.png"
    convert -size 732x200 gradient:'#fff3c4-#e8a33a' "$TMP/letters.png" \
        -compose copy_opacity -composite "$TMP/gold.png"
    convert "$TMP/shadow.png" "$TMP/rim.png" -compose over -composite \
        "$TMP/gold.png" -compose over -composite -filter Lanczos -resize 366x100 -strip \
        "$OUT/title.png"
}

make_icon() {
    # A lantern-red disc with a gold ring and a gold C, sharp at every size.
    convert -size 512x512 xc:none -fill '#eaa83a' -draw 'circle 256,256 256,8' \
        -fill '#b8281e' -draw 'circle 256,256 256,40' \
        -fill '#f7d578' -draw 'circle 256,256 256,98' \
        -fill '#b8281e' -draw 'circle 256,256 256,154' \
        -draw 'polygon 256,256 420,150 420,362' \
        "PNG32:$TMP/icon.png"
    convert "$TMP/icon.png" -depth 8 -define icon:auto-resize=256,128,64,48,32,16 "$OUT/app.ico"
}

# The group dialog shows the picture 392 px high and cuts whatever is wider
# than its 264 px body: a portrait card of that shape keeps the whole code
# and its light margin in view (a square one would lose both sides).
make_qr() {
    qrencode -t PNG -s 10 -m 4 -l M -o "$TMP/qr.png" "$GROUP"
    convert "$TMP/qr.png" -background white -gravity center -extent 330x490 \
        -quality 92 -strip "$OUT/qq_qr.jpg"
}

mkdir -p "$OUT"
make_banner
make_title
make_icon
make_qr
ls -l "$OUT"/banner.jpg "$OUT"/title.png "$OUT"/app.ico "$OUT"/qq_qr.jpg
