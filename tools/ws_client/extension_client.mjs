// Plays a browser extension against the client's websocket server: connects
// with the given origin, sends each message given on the command line in
// turn, and prints every message it receives, one per line, until it has
// seen `expect` of them or `timeout_ms` passes. Exit 0 on open, 2 on refusal.
//
//   node extension_client.mjs <port> <origin> <expect> <timeout_ms> <message>...
import WebSocket from 'ws';

const [port, origin, expect, timeoutMs, ...messages] = process.argv.slice(2);
const socket = new WebSocket(`ws://127.0.0.1:${port}/?qvext`, { origin });
let received = 0;
const finish = (code) => { socket.terminate(); process.exit(code); };
setTimeout(() => finish(0), Number(timeoutMs));

socket.on('open', () => {
  console.log('open');
  for (const message of messages) socket.send(message);
  if (Number(expect) === 0) setTimeout(() => finish(0), 200);
});
socket.on('message', (data) => {
  console.log(data.toString());
  if (++received >= Number(expect)) finish(0);
});
socket.on('unexpected-response', (_request, response) => {
  console.log(`refused ${response.statusCode}`);
  finish(2);
});
socket.on('error', (error) => {
  console.log(`error ${error.message}`);
  finish(2);
});
