#!/usr/bin/env bash
# Draws the bundled tool-bar icons (24x24 PNG) that stand in when the desktop's icon theme lacks
# one. Run from this folder after changing a drawing; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")"

draw() { # name, then ImageMagick drawing arguments
    local name=$1
    shift
    convert -size 24x24 xc:none -strokewidth 1.2 "$@" "PNG32:$name.png"
}

page_args=(-fill white -stroke '#555' -draw 'polygon 5,2 15,2 20,7 20,22 5,22' -fill '#ddd' -draw 'polygon 15,2 15,7 20,7')
plus_badge=(-stroke '#1b7a1b' -fill '#2ea32e' -draw 'circle 17,17 17,12' -stroke white -strokewidth 2 -draw 'line 17,14 17,20' -draw 'line 14,17 20,17')
chip=(-fill '#3a3a3a' -stroke '#222' -draw 'rectangle 5,2 19,10' -stroke '#999' -strokewidth 1 -draw 'line 7,11 7,13' -draw 'line 10,11 10,13' -draw 'line 13,11 13,13' -draw 'line 16,11 16,13' -fill '#d4a017' -stroke none -draw 'circle 7,4 7,5')
lens=(-fill '#cfe8ff' -stroke '#333' -strokewidth 2 -draw 'circle 10,10 10,4' -strokewidth 3.5 -draw 'line 14,14 21,21')

draw new "${page_args[@]}" "${plus_badge[@]}"
draw newfile "${page_args[@]}" -stroke '#8a8a8a' -draw 'line 8,10 15,10' -draw 'line 8,13 15,13' "${plus_badge[@]}"
draw open -fill '#e0b040' -stroke '#8a6a10' -draw 'polygon 2,6 9,6 11,8 21,8 21,20 2,20' -fill '#f3cf6a' -draw 'polygon 2,20 6,11 23,11 19,20'
draw save -fill '#2f5fa8' -stroke '#1c3c70' -draw 'polygon 3,3 18,3 21,6 21,21 3,21' -fill white -stroke none -draw 'rectangle 6,13 18,20' -fill '#c8d6ec' -draw 'rectangle 7,4 16,9' -fill '#1c3c70' -draw 'rectangle 13,5 15,8'
draw read "${chip[@]}" -stroke '#1f6fd1' -strokewidth 3 -draw 'line 12,13 12,20' -fill '#1f6fd1' -stroke none -draw 'polygon 7,17 17,17 12,23'
draw write "${chip[@]}" -stroke '#c8501e' -strokewidth 3 -draw 'line 12,16 12,23' -fill '#c8501e' -stroke none -draw 'polygon 7,17 17,17 12,11'
draw check "${page_args[@]}" -fill none -stroke '#1b8a1b' -strokewidth 3 -draw 'polyline 7,13 11,18 19,7'
draw settings -stroke '#555' -strokewidth 2 -draw 'line 3,6 21,6' -draw 'line 3,12 21,12' -draw 'line 3,18 21,18' -fill '#2f5fa8' -stroke '#1c3c70' -strokewidth 1 -draw 'rectangle 13,3 17,9' -draw 'rectangle 5,9 9,15' -draw 'rectangle 11,15 15,21'
draw network -fill '#9ec9f5' -stroke '#333' -draw 'rectangle 1,2 11,9' -draw 'rectangle 1,14 11,21' -stroke '#333' -draw 'line 6,9 6,14' -fill '#cfe8ff' -strokewidth 1.8 -draw 'circle 17,10 17,5' -strokewidth 3 -draw 'line 20,13 23,17'
draw add -fill '#2ea32e' -stroke '#1b7a1b' -draw 'polygon 9,3 15,3 15,9 21,9 21,15 15,15 15,21 9,21 9,15 3,15 3,9 9,9'
draw remove -fill '#d13b2f' -stroke '#8e2219' -draw 'rectangle 3,9 21,15'
draw props "${page_args[@]}" -stroke '#8a8a8a' -draw 'line 8,8 15,8' -fill '#2f6fd1' -stroke '#1c4c96' -draw 'circle 16,16 16,10' -fill white -stroke none -draw 'rectangle 15,15 17,20' -draw 'rectangle 15,12 17,13'
draw up -fill '#2f6fd1' -stroke '#1c4c96' -draw 'polygon 12,3 21,12 15,12 15,21 9,21 9,12 3,12'
draw down -fill '#2f6fd1' -stroke '#1c4c96' -draw 'polygon 12,21 21,12 15,12 15,3 9,3 9,12 3,12'
draw ok -fill none -stroke '#1b8a1b' -strokewidth 3.5 -draw 'polyline 4,12 10,18 20,5'
draw cancel -fill none -stroke '#c62d22' -strokewidth 3.5 -draw 'line 5,5 19,19' -draw 'line 19,5 5,19'
draw copy -fill white -stroke '#555' -draw 'rectangle 3,2 14,16' -draw 'rectangle 9,8 20,22' -stroke '#8a8a8a' -draw 'line 12,12 18,12' -draw 'line 12,15 18,15' -draw 'line 12,18 18,18'
draw cut -fill none -stroke '#444' -strokewidth 2 -draw 'line 8,3 15,16' -draw 'line 16,3 9,16' -stroke '#c62d22' -draw 'circle 7,18 7,15' -draw 'circle 17,18 17,15'
draw paste -fill '#a87a3c' -stroke '#6b4a1e' -draw 'rectangle 4,4 18,22' -fill '#bbb' -stroke '#555' -draw 'rectangle 8,2 14,6' -fill white -draw 'rectangle 10,9 21,21' -stroke '#8a8a8a' -draw 'line 12,13 19,13' -draw 'line 12,16 19,16'
draw find "${lens[@]}"
draw replace "${lens[@]}" -fill '#c8501e' -stroke none -draw 'polygon 16,1 22,4 16,7'
draw run -fill '#2ea32e' -stroke '#1b7a1b' -draw 'polygon 6,3 20,12 6,21'
draw zoomin "${lens[@]}" -stroke '#1b7a1b' -strokewidth 2 -draw 'line 10,7 10,13' -draw 'line 7,10 13,10'
draw zoomout "${lens[@]}" -stroke '#c62d22' -strokewidth 2 -draw 'line 7,10 13,10'
