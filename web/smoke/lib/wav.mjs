// The length of a RIFF WAVE file's sound, in seconds, read from its header, so the smoke test
// can tell the game's clips apart by their lengths as the page's audio buffers give them.
import fs from 'node:fs';

export function wavSeconds(buf) {
  if (buf.length < 12 || buf.toString('latin1', 0, 4) !== 'RIFF' || buf.toString('latin1', 8, 12) !== 'WAVE')
    throw new Error('not a WAVE file');
  let off = 12, rate = 0, blockAlign = 0;
  while (off + 8 <= buf.length) {
    const type = buf.toString('latin1', off, off + 4);
    const len = buf.readUInt32LE(off + 4);
    if (type === 'fmt ') {
      if (len < 16 || off + 8 + 16 > buf.length) throw new Error('WAVE fmt chunk is cut short');
      rate = buf.readUInt32LE(off + 12);
      blockAlign = buf.readUInt16LE(off + 20);
    } else if (type === 'data') {
      if (!rate || !blockAlign) throw new Error('WAVE data before its fmt chunk');
      return Math.floor(Math.min(len, buf.length - off - 8) / blockAlign) / rate;
    }
    off += 8 + len + (len & 1);
  }
  throw new Error('WAVE file without a data chunk');
}

export function wavFileSeconds(file) {
  return wavSeconds(fs.readFileSync(file));
}
