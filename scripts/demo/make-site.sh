#!/usr/bin/env bash
# Writes a small sample web site into the folder given as $1: a home page,
# a style sheet, a PHP contact script, a picture and a blog folder.
set -euo pipefail
root=${1:?usage: make-site.sh FOLDER}
mkdir -p "$root/blog"

cat > "$root/index.html" <<'HTML'
<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title>Harbour Lane Bakery</title>
  <link rel="stylesheet" href="style.css">
</head>
<body>
  <header>
    <img src="logo.png" width="96" height="48" alt="Harbour Lane Bakery">
    <nav><a href="index.html">Home</a> | <a href="blog/index.html">Blog</a> | <a href="contact.php">Contact</a></nav>
  </header>
  <main>
    <h1>Fresh bread every morning</h1>
    <p>We open at seven. Sourdough, rye and the famous cinnamon knots.</p>
    <ul>
      <li>Sourdough loaf - 4.50</li>
      <li>Rye bread - 3.80</li>
      <li>Cinnamon knot - 1.90</li>
    </ul>
  </main>
  <footer>12 Harbour Lane</footer>
</body>
</html>
HTML

cat > "$root/style.css" <<'CSS'
body {
  font-family: Georgia, serif;
  margin: 0 auto;
  max-width: 40em;
  color: #3b2a1a;
  background: #fdf8f0;
}
header { display: flex; align-items: center; gap: 1em; padding: 1em 0; }
nav a { color: #8a4b12; }
h1 { font-size: 1.6em; }
footer { border-top: 1px solid #d8c8b0; margin-top: 2em; padding: 0.5em 0; font-size: 0.9em; }
CSS

cat > "$root/contact.php" <<'PHP'
<?php
// Shows the contact form, or thanks the visitor once it was sent.
$name = isset($_POST['name']) ? trim($_POST['name']) : '';
$message = isset($_POST['message']) ? trim($_POST['message']) : '';
$sent = $name !== '' && $message !== '';
?>
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Contact</title><link rel="stylesheet" href="style.css"></head>
<body>
<?php if ($sent): ?>
  <p>Thank you, <?php echo htmlspecialchars($name, ENT_QUOTES, 'UTF-8'); ?>. We will answer soon.</p>
<?php else: ?>
  <form method="post" action="contact.php">
    <label>Name <input name="name"></label>
    <label>Message <textarea name="message" rows="4"></textarea></label>
    <button type="submit">Send</button>
  </form>
<?php endif; ?>
</body>
</html>
PHP

cat > "$root/blog/index.html" <<'HTML'
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Blog</title><link rel="stylesheet" href="../style.css"></head>
<body>
  <h1>From the bakery</h1>
  <article>
    <h2>Our new rye</h2>
    <p>After months of trying, the dark rye is on the shelf from Monday.</p>
  </article>
  <p><a href="../index.html">Back home</a></p>
</body>
</html>
HTML

# The picture: a 96x48 PNG drawn here (a loaf on a warm background).
/usr/bin/python3 - "$root/logo.png" <<'PY'
import struct, sys, zlib

w, h = 96, 48
rows = []
for y in range(h):
    row = bytearray([0])  # filter: none
    for x in range(w):
        dx, dy = (x - 48) / 36.0, (y - 26) / 16.0
        if dx * dx + dy * dy <= 1.0:
            score = (x // 12) % 2 == 0 and abs(dy) < 0.6
            row += bytes((150, 90, 40) if score else (196, 128, 60))
        else:
            row += bytes((253, 240, 214))
    rows.append(bytes(row))

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
png += chunk(b"IEND", b"")
with open(sys.argv[1], "wb") as f:
    f.write(png)
PY
